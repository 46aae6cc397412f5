// The instrument register and the calibration history: what is kept about an instrument, each of
// its verifications or calibrations (events), the points of an event and how each was judged, the
// equipment an event used, and the result codes of the history store.
//
// Events and points are never changed once recorded. A correction is a new event that names the
// event it corrects (`corrects`) and gives a reason; an event can also be withdrawn (an event with
// `withdrawn` set, no points, naming the withdrawn one). The effective history of an instrument is
// its events that no later event corrects or withdraws.
//
// All times are kept in UTC with the offset of the workstation's zone at the time, so an event
// reads back as the technician saw it. Numbers are doubles (the result list's floats widened).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace history {

/// The row id of a stored record; 0 for none (not yet stored, no link).
using RowId = std::int64_t;

/// What an instrument is: the verification kinds of the program (reports::ProtocolData's
/// verificationType), in the same order.
enum class InstrumentKind : int { PressureSensor = 0, TemperatureSensor = 1, SecondaryInstrument = 2 };
/// "датчик давления", "датчик температуры", "вторичный прибор": in Russian, as files keep them;
/// the window shows them through platform::Tr() (so do StageText and EquipmentRoleText).
QString InstrumentKindText(InstrumentKind kind);

/// One instrument of the register. Serial number + type identify it.
struct Instrument {
    RowId id = 0;
    InstrumentKind kind = InstrumentKind::PressureSensor;
    QString name;            ///< what it is, as the protocol names it ("Датчик давления")
    QString type;            ///< its type designation ("ДД-150")
    QString manufacturer;
    QString model;
    QString serial;          ///< serial number
    QString inventoryNumber;
    QString owner;
    QString tag;             ///< its position in the plant
    double rangeLow = 0;
    double rangeHigh = 0;
    QString unit;            ///< unit of the range
    double permissibleError = 0; ///< in % of range (°C for a temperature sensor)
    QString accuracyClass;   ///< the class as written, when the instrument has one
    int intervalMonths = 12; ///< verification interval; 0: no interval (never due)
    QString notes;
};

/// Which run of an event a record is: a single run, or the run before adjustment (as found) and
/// the run after it (as left, linked to its as-found record).
enum class Stage : int { Single = 0, AsFound = 1, AsLeft = 2 };
/// "—", "до регулировки", "после регулировки".
QString StageText(Stage stage);

/// The role of a piece of equipment an event used.
enum class EquipmentRole : int {
    Calibrator = 0,            ///< the ЛОРИК calibrator (by its serial number)
    Reference = 1,             ///< the reference instrument (pressure reference, thermometer)
    TemperatureCalibrator = 2, ///< the temperature calibrator of kt.ini
    Auxiliary = 3,             ///< anything else listed as auxiliary equipment
};
/// "калибратор", "эталон", "калибратор температуры", "вспомогательное".
QString EquipmentRoleText(EquipmentRole role);

/// One piece of equipment as an event used it; due date as the register knew it then.
struct EquipmentUse {
    EquipmentRole role = EquipmentRole::Calibrator;
    QString name;
    QString serial;
    QDate due;            ///< null when unknown
    bool overdue = false; ///< past its due date on the event's date (the user went on)
};

/// One piece of the laboratory's own equipment with its due date (the equipment register, edited
/// in the program). Role + serial identify it (name + role when it has no serial number).
struct EquipmentItem {
    RowId id = 0;
    EquipmentRole role = EquipmentRole::Calibrator;
    QString name;
    QString serial;
    QDate due; ///< null: no due date known
    QString notes;
};

/// A protocol file an event wrote, with the SHA-256 of its bytes when recorded (lower-case hex).
struct ProtocolFile {
    QString path;
    QString sha256;
};

/// One verified point and how it was judged (verification::ResultRow widened).
struct Point {
    double reference = 0;
    double referenceSignal = 0;
    double measured = 0;
    double measuredSignal = 0;
    double error = 0;       ///< in `errorUnit`
    double errorSignal = 0;
    double tolerance = 0;   ///< the permissible error of the point
    double limit = 0;       ///< what |error| was compared with
    double uncertainty = 0; ///< expanded uncertainty U; 0 when unknown
    double coverage = 0;    ///< k of U; 0 when unknown
    double rangeLow = 0;
    double rangeHigh = 0;
    int rule = 0;           ///< verification::DecisionRule
    int method = 0;         ///< verification::UncertaintyMethod
    int kind = -1;          ///< verification kind it was judged under; -1 for an archive point
    bool pass = false;
    bool fromArchive = false; ///< restored from the calibrator's archive (judged by the calibrator)
    QString errorUnit;        ///< "%" or "°C"
};

/// One verification or calibration of one instrument.
struct Event {
    RowId id = 0;
    RowId instrumentId = 0;
    QDateTime performedUtc;   ///< when it was performed (UTC)
    int utcOffsetSeconds = 0; ///< the workstation's offset from UTC then
    InstrumentKind kind = InstrumentKind::PressureSensor;
    bool isCalibration = false; ///< calibration, else verification
    bool isPeriodic = true;     ///< periodic, else primary
    Stage stage = Stage::Single;
    RowId asFoundId = 0;   ///< an as-left record: its as-found record
    RowId corrects = 0;    ///< a correction: the record it replaces
    bool withdrawn = false; ///< a correction that withdraws `corrects` without replacing it
    QString reason;        ///< why it corrects or withdraws
    int decisionRule = 0;  ///< verification::DecisionRule
    double coefficient = 0; ///< the error coefficient typed for the protocol
    QString airTemperature; ///< conditions as typed
    QString airHumidity;
    QString airPressure;
    QString performer;     ///< who performed it
    QString checker;       ///< who checked it
    QString procedure;     ///< the verification procedure document
    QString protocolNumber;
    QString protocolDate;  ///< as typed on the protocol
    bool inspectionPassed = false; ///< the external inspection
    bool passed = false;   ///< the device verdict: inspection passed and every point conforms
    QString recordedBy;    ///< the OS user who recorded it
    QString typedName;     ///< the name typed by the person
    QDateTime recordedUtc; ///< when it was stored
    std::vector<ProtocolFile> files;
    std::vector<Point> points;
    std::vector<EquipmentUse> equipment;
};

/// Who makes a change: the OS user and the name the person typed (may be empty).
struct Actor {
    QString osUser;
    QString typedName;
};
/// The OS user running the program, the given typed name.
Actor CurrentActor(const QString& typedName = {});

/// One row of the audit table: every change, chained to the previous row by SHA-256.
struct AuditEntry {
    RowId seq = 0;
    QString table;     ///< "instrument", "event", "equipment"
    RowId rowId = 0;
    QString action;    ///< "insert", "update", "correct", "withdraw", "delete"
    QString osUser;
    QString typedName;
    QDateTime whenUtc;
    QString oldValue;  ///< canonical text of the row before ("" for an insert)
    QString newValue;  ///< canonical text of the row after ("" for a delete)
    QString reason;
    QString prevHash;  ///< the previous row's hash (64 hex digits; 64 zeros for the first)
    QString hash;      ///< SHA-256 of prevHash and this row's fields (AuditHash)
};

/// What the history store's operations end with. Every failure comes with a message naming the
/// database (Result::message).
enum class Status : int {
    Ok = 0,
    DriverMissing,   ///< the Qt SQL driver for the engine is not installed
    CannotOpen,      ///< the file cannot be opened or created, the server refuses the login
    Unavailable,     ///< the server does not answer within the connect time-out
    Locked,          ///< another program holds the database past the busy time-out
    NewerSchema,     ///< made by a newer program: refused, never touched
    Corrupt,         ///< integrity check failed, or the tables are not this program's
    DiskFull,        ///< a write did not fit; the database is as it was
    WriteFailed,     ///< another failed write; the database is as it was
    Timeout,         ///< a statement ran past the statement time-out
    NotFound,        ///< no such instrument or event
    Invalid,         ///< the data given cannot be stored (e.g. an as-left record without as-found)
};
/// A short text for the status ("база данных занята другой программой"), in the interface's language.
QString StatusText(Status status);

struct Result {
    Status status = Status::Ok;
    QString message; ///< the whole message for the user, naming the database; empty when Ok
    bool ok() const { return status == Status::Ok; }
};

} // namespace history
