// From a verification to a history record: the protocol record, the result list and the report
// parameters' "amp_" texts give the instrument and the event; the instrument is then found in the
// register (serial number + type) or created, and the event is recorded, or kept in the pending
// file when the database cannot take it.
#pragma once

#include "history/pending.h"
#include "history/store.h"
#include "history/types.h"

#include <QString>

#include <utility>
#include <vector>

namespace reports {
struct ProtocolData;
}
namespace verification {
struct ResultList;
struct ResultRow;
}

namespace history {

/// The report parameters' texts as the protocol maker takes them: (control name, text) pairs,
/// e.g. ("amp_D1_SERIAL", "12345"). Names read: amp_D1_NAME, amp_D1_TYPE, amp_D1_SERIAL,
/// amp_D1_INV, amp_D1_OWNER, amp_D1_MANUF, amp_D1_MODEL, amp_D1_TAG, amp_CD_VERIF (performer),
/// amp_CD_CHEF (checker), amp_VR_D1_DOC (procedure), amp_CD_DATE.
using AmpTexts = std::vector<std::pair<QString, QString>>;
/// The text of `name` in `amp` (trimmed), "" when absent.
QString AmpText(const AmpTexts& amp, const QString& name);

/// What a verification gives: the instrument as the report parameters describe it (id 0) and the
/// event (instrumentId 0) with its points.
struct Recording {
    Instrument instrument;
    Event event;
};

/// Everything the page knows besides the record and the list.
struct RecordingContext {
    QDateTime performed; ///< when (local time with its offset); invalid: now, or noon of the
                         ///< protocol's date ("amp_CD_DATE", dd.MM.yyyy) when that is another day
    Stage stage = Stage::Single;
    RowId asFoundId = 0;         ///< as left: its as-found event
    std::vector<ProtocolFile> files;       ///< the protocol files written (sha256 filled by Record)
    std::vector<EquipmentUse> equipment;   ///< the calibrator, reference, temperature calibrator
    QString typedName;
};

/// One point from a result row (archive rows flagged fromArchive, their unit "%").
Point PointFromRow(const verification::ResultRow& row);

/// The instrument and event of a verification. The device verdict is passed when the inspection
/// passed and every point conforms; the error unit follows each row.
Recording MakeRecording(const reports::ProtocolData& data, const verification::ResultList& results,
                        const AmpTexts& amp, const RecordingContext& context);

/// The equipment a verification used: the calibrator from its serial number (`calibratorSerial`,
/// empty when not connected), the temperature calibrator by its kt.ini name (temperature kind,
/// empty when none), and the reference instrument's name (empty when none).
std::vector<EquipmentUse> EquipmentOf(const QString& calibratorSerial, const QString& temperatureCalibrator,
                                      const QString& reference);

/// SHA-256 (lower-case hex) of a file's bytes; "" when it cannot be read.
QString FileSha256(const QString& path);

/// Whether two instruments might be the same one typed differently (to offer, never to merge):
/// the same serial number with another type, or the same type with serial numbers that are equal
/// ignoring case, spaces, dashes, dots, slashes and leading zeros, or one character apart.
bool NearMatch(const QString& serialA, const QString& typeA, const QString& serialB, const QString& typeB);

/// The outcome of recording a verification.
enum class RecordOutcome : int {
    Recorded = 0,  ///< in the database
    Pending = 1,   ///< the database cannot take it now: kept in the pending file (message says why)
    Lost = 2,      ///< not even the pending file could be written (message says why)
};

/// Records `recording` for the instrument `instrumentId` (an instrument chosen from the register),
/// or, with 0, for the instrument found by serial number + type, created when there is none (a
/// near match does not count: the caller offers it first). The file digests are computed here.
/// With no store (null) or when the store fails, the recording goes to `pending`.
/// `*id` gets the event id when recorded; `*message` the text to show otherwise.
RecordOutcome Record(HistoryStore* store, PendingFile& pending, Recording recording, RowId instrumentId,
                     const Actor& actor, RowId* id = nullptr, QString* message = nullptr);

/// Records what waits in `pending` (oldest first) and removes what was recorded; stops at the first
/// failure (the rest waits). The count recorded; `*result` the failure.
int RecordPending(HistoryStore& store, PendingFile& pending, Result* result = nullptr);

} // namespace history
