/*
 * Keeps the history of measuring instruments in SQLite or PostgreSQL through Qt SQL. It stores a
 * register of instruments, events with their measured points, files and equipment used, an
 * equipment register, and a hash-chained audit log. HistoryStore::Open connects, reads the schema
 * version and migrates. Every public method then goes through Impl, which owns the connection and
 * reconnects after a lost server. Each public write runs inside Begin/Commit, appends one audit
 * row and, for instruments and events, rebuilds the derived hist_instrument_state row. Reads build
 * Event objects from hist_event plus its three child tables, and VerifyAudit replays the chain and
 * compares each stored row with its last audited text.
 */
#include "history/store.h"

#include "history/analysis.h"
#include "history/audit.h"
#include "history/recording.h"
#include "platform/language.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>

// Category for every message Impl::Fail logs, so history failures can be filtered on their own.
Q_LOGGING_CATEGORY(lcHistory, "lorik.history")

namespace history {
namespace {

// Gives each Impl a distinct Qt connection name, because QSqlDatabase registers connections by
// name for the whole process; atomic so stores opened on different threads never share a number.
std::atomic<int> g_connections{0};

// Table names carry a prefix: a laboratory's PostgreSQL database may hold other tables.
//
// Version 1: meta, instrument, event, point, audit. Version 2 (MigrateTo2): the instrument's maker,
// model and tag; corrections (corrects, withdrawn, reason); protocol files; equipment used; the
// equipment register; the per-instrument state the register and the due list read.
const char* const kSchema1[] = {
    "CREATE TABLE hist_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE hist_instrument (id %ID%, kind INTEGER NOT NULL DEFAULT 0, name TEXT NOT NULL DEFAULT '',"
    " type TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL, inventory TEXT NOT NULL DEFAULT '',"
    " owner TEXT NOT NULL DEFAULT '', range_low DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " range_high DOUBLE PRECISION NOT NULL DEFAULT 0, unit TEXT NOT NULL DEFAULT '',"
    " permissible_error DOUBLE PRECISION NOT NULL DEFAULT 0, accuracy_class TEXT NOT NULL DEFAULT '',"
    " interval_months INTEGER NOT NULL DEFAULT 12, notes TEXT NOT NULL DEFAULT '', UNIQUE (serial, type))",
    "CREATE TABLE hist_event (id %ID%, instrument_id BIGINT NOT NULL REFERENCES hist_instrument(id),"
    " performed_utc TEXT NOT NULL, utc_offset INTEGER NOT NULL DEFAULT 0, kind INTEGER NOT NULL DEFAULT 0,"
    " is_calibration INTEGER NOT NULL DEFAULT 0, is_periodic INTEGER NOT NULL DEFAULT 1,"
    " stage INTEGER NOT NULL DEFAULT 0, as_found_id BIGINT REFERENCES hist_event(id),"
    " decision_rule INTEGER NOT NULL DEFAULT 0, coefficient DOUBLE PRECISION NOT NULL DEFAULT 0,"
    " air_temperature TEXT NOT NULL DEFAULT '', air_humidity TEXT NOT NULL DEFAULT '',"
    " air_pressure TEXT NOT NULL DEFAULT '', performer TEXT NOT NULL DEFAULT '', checker TEXT NOT NULL DEFAULT '',"
    " procedure_doc TEXT NOT NULL DEFAULT '', protocol_number TEXT NOT NULL DEFAULT '',"
    " protocol_date TEXT NOT NULL DEFAULT '', inspection_passed INTEGER NOT NULL DEFAULT 0,"
    " passed INTEGER NOT NULL DEFAULT 0, recorded_by TEXT NOT NULL DEFAULT '', typed_name TEXT NOT NULL DEFAULT '',"
    " recorded_utc TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX hist_event_by_instrument ON hist_event (instrument_id, performed_utc)",
    "CREATE TABLE hist_point (event_id BIGINT NOT NULL REFERENCES hist_event(id), idx INTEGER NOT NULL,"
    " reference DOUBLE PRECISION, reference_signal DOUBLE PRECISION, measured DOUBLE PRECISION,"
    " measured_signal DOUBLE PRECISION, error DOUBLE PRECISION, error_signal DOUBLE PRECISION,"
    " tolerance DOUBLE PRECISION, lim DOUBLE PRECISION, uncertainty DOUBLE PRECISION, coverage DOUBLE PRECISION,"
    " range_low DOUBLE PRECISION, range_high DOUBLE PRECISION, rule INTEGER NOT NULL DEFAULT 0,"
    " method INTEGER NOT NULL DEFAULT 0, kind INTEGER NOT NULL DEFAULT -1, pass INTEGER NOT NULL DEFAULT 0,"
    " from_archive INTEGER NOT NULL DEFAULT 0, error_unit TEXT NOT NULL DEFAULT '', PRIMARY KEY (event_id, idx))",
    "CREATE TABLE hist_audit (seq BIGINT PRIMARY KEY, tbl TEXT NOT NULL, row_id BIGINT NOT NULL,"
    " action TEXT NOT NULL, os_user TEXT NOT NULL DEFAULT '', typed_name TEXT NOT NULL DEFAULT '',"
    " when_utc TEXT NOT NULL, old_value TEXT NOT NULL DEFAULT '', new_value TEXT NOT NULL DEFAULT '',"
    " reason TEXT NOT NULL DEFAULT '', prev_hash TEXT NOT NULL, hash TEXT NOT NULL)",
};

// Run in order after kSchema1 (or alone on a version 1 database) inside Migrate's single
// transaction, so a failure in any statement rolls back all of them. The %ID% marker in these and
// in kSchema1 is replaced by Impl::Sql.
const char* const kMigrateTo2[] = {
    "ALTER TABLE hist_instrument ADD COLUMN manufacturer TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE hist_instrument ADD COLUMN model TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE hist_instrument ADD COLUMN tag TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE hist_event ADD COLUMN corrects BIGINT REFERENCES hist_event(id)",
    "ALTER TABLE hist_event ADD COLUMN withdrawn INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE hist_event ADD COLUMN reason TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX hist_event_by_corrects ON hist_event (corrects)",
    "CREATE TABLE hist_event_file (event_id BIGINT NOT NULL REFERENCES hist_event(id), idx INTEGER NOT NULL,"
    " path TEXT NOT NULL, sha256 TEXT NOT NULL DEFAULT '', PRIMARY KEY (event_id, idx))",
    "CREATE TABLE hist_event_equipment (event_id BIGINT NOT NULL REFERENCES hist_event(id), idx INTEGER NOT NULL,"
    " role INTEGER NOT NULL, name TEXT NOT NULL DEFAULT '', serial TEXT NOT NULL DEFAULT '',"
    " due TEXT NOT NULL DEFAULT '', overdue INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (event_id, idx))",
    "CREATE TABLE hist_equipment (id %ID%, role INTEGER NOT NULL, name TEXT NOT NULL DEFAULT '',"
    " serial TEXT NOT NULL DEFAULT '', due TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '')",
    // derived from the events (rebuilt by the migration, kept by every write): not audited
    "CREATE TABLE hist_instrument_state (instrument_id BIGINT PRIMARY KEY REFERENCES hist_instrument(id),"
    " last_event BIGINT, last_date TEXT NOT NULL DEFAULT '', last_passed INTEGER NOT NULL DEFAULT 0,"
    " event_count INTEGER NOT NULL DEFAULT 0, next_due TEXT)",
    "CREATE INDEX hist_state_by_due ON hist_instrument_state (next_due)",
};

// Order InstrumentFrom reads by index (17 columns, kInstrumentColumnCount); every query using it
// must alias hist_instrument as "i", and SummaryFrom reads the state columns right after these.
const char kInstrumentColumns[] =
    "i.id, i.kind, i.name, i.type, i.manufacturer, i.model, i.serial, i.inventory, i.owner, i.tag, i.range_low,"
    " i.range_high, i.unit, i.permissible_error, i.accuracy_class, i.interval_months, i.notes";
// Order EventFrom reads by index (27 columns); InsertEvent's insert list is the same without id.
const char kEventColumns[] =
    "id, instrument_id, performed_utc, utc_offset, kind, is_calibration, is_periodic, stage, as_found_id, corrects,"
    " withdrawn, reason, decision_rule, coefficient, air_temperature, air_humidity, air_pressure, performer, checker,"
    " procedure_doc, protocol_number, protocol_date, inspection_passed, passed, recorded_by, typed_name, recorded_utc";
// Order PointFrom reads; must stay at kPointColumnCount names, with event_id and idx first because
// ReadEvents matches rows by column 0 and PointFrom skips columns 0 and 1.
const char kPointColumns[] =
    "event_id, idx, reference, reference_signal, measured, measured_signal, error, error_signal, tolerance, lim,"
    " uncertainty, coverage, range_low, range_high, rule, method, kind, pass, from_archive, error_unit";
// Number of "?" placeholders InsertEvent puts in each row of the multi-row point insert; must
// equal the name count in kPointColumns.
constexpr int kPointColumnCount = 20;
// Rows per point insert: 120 points become three statements of 50, 50 and 20 rows, each binding 20
// values per row (1000, 1000 and 400 values).
constexpr int kPointsPerStatement = 50;

// Bound values: a null QString would bind as SQL NULL; every text column holds '' instead.
void Bind(QSqlQuery& q, const QVariant& v)
{
    // Passes the variant through unchanged, so a typed null variant from Real, Id or the next_due
    // branch of UpdateState binds as SQL NULL. Being a non-template exact match, it wins over the
    // template for QVariant arguments.
    q.addBindValue(v);
}
void Bind(QSqlQuery& q, const QString& s)
{
    // Maps a null string to '', so values such as the null text Day and Time return for invalid
    // input do not violate the NOT NULL text columns.
    q.addBindValue(s.isNull() ? QString::fromLatin1("") : s);
}
template <class T>
void Bind(QSqlQuery& q, const T& v)
{
    // Fallback for ints, doubles and qint64: wraps the value in a QVariant of its own type.
    q.addBindValue(QVariant::fromValue(v));
}

// Schema and column constants are plain ASCII, so Latin-1 reads them exactly.
QString L(const char* text)
{
    return QString::fromLatin1(text);
}

QString Time(const QDateTime& t)
{
    // Stored times are UTC ISO text with milliseconds and a trailing Z, all of the same shape, so
    // ORDER BY performed_utc on the text sorts them in time order. An invalid time gives a null
    // string, which Bind stores as ''.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}
QDateTime Time(const QVariant& v)
{
    // Parses the stored text; '' or unreadable text gives an invalid QDateTime rather than a wrong
    // time.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}
// The columns of an audit row, in the order AuditRow reads them.
QString AuditColumns()
{
    // Column order must match the indexes AuditRow reads, 0 to 11.
    return QStringLiteral("seq, tbl, row_id, action, os_user, typed_name, when_utc, old_value, new_value, reason,"
                          " prev_hash, hash");
}
AuditEntry AuditRow(const QSqlQuery& q)
{
    AuditEntry a;
    a.seq = q.value(0).toLongLong();
    a.table = q.value(1).toString();
    a.rowId = q.value(2).toLongLong();
    a.action = q.value(3).toString();
    a.osUser = q.value(4).toString();
    a.typedName = q.value(5).toString();
    a.whenUtc = Time(q.value(6));
    a.oldValue = q.value(7).toString();
    a.newValue = q.value(8).toString();
    a.reason = q.value(9).toString();
    a.prevHash = q.value(10).toString();
    a.hash = q.value(11).toString();
    return a;
}
QString Day(const QDate& d)
{
    // Dates are stored as yyyy-MM-dd, whose text order is date order, which DueList relies on when
    // it compares next_due with <= on text.
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}
QDate Day(const QVariant& v)
{
    // '' or NULL parses to an invalid QDate.
    return QDate::fromString(v.toString(), Qt::ISODate);
}

// Point values: NaN is kept as NULL and read back as NaN.
QVariant Real(double v)
{
    // Any non-finite value (NaN or either infinity) is stored as a typed NULL, so an infinity is
    // read back as NaN.
    return std::isfinite(v) ? QVariant(v) : QVariant(QMetaType::fromType<double>());
}
double Real(const QVariant& v)
{
    // NULL reads back as quiet NaN; any other value is converted to double.
    return v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble();
}
double Finite(double v)
{
    // For NOT NULL double columns: a NaN or infinity is stored as 0 instead of being rejected.
    return std::isfinite(v) ? v : 0;
}
QVariant Id(RowId id)
{
    // Id 0 means no reference and binds NULL, so the REFERENCES constraints on as_found_id,
    // corrects and last_event are not applied to an absent link.
    return id ? QVariant(qint64(id)) : QVariant(QMetaType::fromType<qint64>());
}

// The local date of an event on the workstation that recorded it.
QDate LocalDate(const QDateTime& utc, int offset)
{
    // offset is seconds east of UTC as stored in utc_offset. An event at 22:30 UTC with offset
    // 10800 (three hours) falls at 01:30 local time and so on the next calendar day.
    return utc.toUTC().addSecs(offset).date();
}

// Maps a driver error to a Status; the first matching test wins. For SQLite the native code is
// numeric, and its low byte is the primary result code even for extended codes: 517 & 0xff = 5
// gives Locked. For PostgreSQL the native code is the SQLSTATE; exact codes and class prefixes are
// tried first, then message text for failures that carry no SQLSTATE, then the error type.
Status Classify(Engine engine, const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    const QString text = e.text().toLower();
    if (engine == Engine::Sqlite) {
        bool ok = false;
        const int primary = code.toInt(&ok) & 0xff;
        // No numeric code, as when the driver fails before the engine answers: a connection error
        // means the file could not be opened, anything else a failed write.
        if (!ok) return e.type() == QSqlError::ConnectionError ? Status::CannotOpen : Status::WriteFailed;
        switch (primary) {
        case 5: // SQLITE_BUSY
        case 6: // SQLITE_LOCKED
            return Status::Locked;
        case 13: // SQLITE_FULL
            return Status::DiskFull;
        case 11: // SQLITE_CORRUPT
        case 26: // SQLITE_NOTADB
            return Status::Corrupt;
        case 14: // SQLITE_CANTOPEN
        case 23: // SQLITE_AUTH
            return Status::CannotOpen;
        default:
            return Status::WriteFailed;
        }
    }
    if (code == QStringLiteral("57014")) return Status::Timeout;           // query_canceled
    if (code == QStringLiteral("55P03") || code == QStringLiteral("40001") || code == QStringLiteral("40P01"))
        return Status::Locked;                                            // lock, serialization, deadlock
    if (code.startsWith(QStringLiteral("53"))) return Status::DiskFull;  // insufficient resources
    // Class 08 (connection exceptions) and the server shutting down or still starting mean the
    // server cannot be reached, which Fail turns into a reconnect on the next call.
    if (code.startsWith(QStringLiteral("08")) || code == QStringLiteral("57P01") || code == QStringLiteral("57P03"))
        return Status::Unavailable;
    // Class 28 (authorization) and 3D000 (no such database) cannot be cured by retrying, so they
    // are reported as an open failure.
    if (code.startsWith(QStringLiteral("28")) || code == QStringLiteral("3D000")) return Status::CannotOpen;
    // 23505 is a unique violation (such as the UNIQUE (serial, type) key); Fail then shows only
    // the database's own text.
    if (code == QStringLiteral("23505")) return Status::Invalid;
    // Connection failures often arrive without a SQLSTATE, so the lower-cased message is searched
    // for typical phrases.
    if (text.contains(QStringLiteral("timeout expired")) || text.contains(QStringLiteral("connection refused")) ||
        text.contains(QStringLiteral("no such file or directory")) || text.contains(QStringLiteral("could not connect")) ||
        text.contains(QStringLiteral("server closed the connection")) || text.contains(QStringLiteral("no connection")) ||
        text.contains(QStringLiteral("could not translate host name")) || text.contains(QStringLiteral("connection to server")))
        return Status::Unavailable;
    if (text.contains(QStringLiteral("password")) || text.contains(QStringLiteral("authentication")) ||
        text.contains(QStringLiteral("does not exist")))
        return Status::CannotOpen;
    // Unmatched errors: a connection-type error counts as the server being unreachable, anything
    // else as a failed write.
    return e.type() == QSqlError::ConnectionError ? Status::Unavailable : Status::WriteFailed;
}

// The first key (a path through objects and lists) where two canonical texts differ.
QString FirstDifference(const QJsonValue& a, const QJsonValue& b, const QString& path)
{
    // Takes the union of both key sets, sorted, so at each level the alphabetically first
    // differing key is reported. A key missing on one side reads as an undefined value and so
    // differs. For {"a":1,"b":{"c":2}} against {"a":1,"b":{"c":3}} the result is "b.c".
    if (a.isObject() && b.isObject()) {
        const QJsonObject oa = a.toObject(), ob = b.toObject();
        QStringList keys = oa.keys();
        for (const QString& k : ob.keys())
            if (!keys.contains(k)) keys << k;
        keys.sort();
        for (const QString& k : keys) {
            const QString d = FirstDifference(oa.value(k), ob.value(k), path.isEmpty() ? k : path + QLatin1Char('.') + k);
            if (!d.isEmpty()) return d;
        }
        return {};
    }
    if (a.isArray() && b.isArray()) {
        const QJsonArray la = a.toArray(), lb = b.toArray();
        // Walks up to the longer list; at() past the end is undefined, so a length difference is
        // reported at the first extra index.
        for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i) {
            // Indexes are shown counting from 1: a difference in the second element of "points"
            // reads "points[2]".
            const QString d = FirstDifference(la.at(i), lb.at(i), path + QStringLiteral("[%1]").arg(i + 1));
            if (!d.isEmpty()) return d;
        }
        return {};
    }
    // Leaves, and pairs of different JSON types, are compared whole and reported at the current
    // path.
    return a == b ? QString() : path;
}

QString Difference(const QString& recorded, const QString& now)
{
    // Text that is not a JSON object parses to an empty object. When nothing differs structurally
    // (equal JSON written differently, or both unparsable), the generic word for the whole record
    // is returned.
    const QString d = FirstDifference(QJsonDocument::fromJson(recorded.toUtf8()).object(),
                                      QJsonDocument::fromJson(now.toUtf8()).object(), {});
    return d.isEmpty() ? QStringLiteral("запись") : d;
}

// Display words for the table keys the audit rows carry; an unknown key is shown as stored.
QString TableText(const QString& table)
{
    if (table == QStringLiteral("instrument")) return QStringLiteral("прибор");
    if (table == QStringLiteral("event")) return QStringLiteral("событие");
    if (table == QStringLiteral("equipment")) return QStringLiteral("средство поверки");
    return table;
}

} // namespace

// Per-store state behind HistoryStore: the Qt connection, the settings needed to reopen it, the
// known schema version and whether the server connection was lost. The helpers return false and
// fill a Result; transaction control stays with the caller except where noted.
class HistoryStore::Impl {
public:
    Target target;
    // Kept so Connect can reapply the same timeouts on each reconnect.
    OpenOptions options;
    // Qt connection name, chosen on the first Connect and kept across reconnects so addDatabase is
    // not called twice for one store; the destructor removes it.
    QString name;
    QSqlDatabase db;
    // Schema version of the open database. Begin locks hist_audit only when this is at least 1,
    // because before that the table does not exist.
    int version = 0;
    bool lost = false; // the server connection broke: reconnect before the next call

    // The handle is reset before removeDatabase because Qt expects no QSqlDatabase object to still
    // refer to a connection when it is removed.
    ~Impl()
    {
        if (db.isValid()) db.close();
        db = QSqlDatabase();
        if (!name.isEmpty()) QSqlDatabase::removeDatabase(name);
    }

    bool Sqlite() const { return target.engine == Engine::Sqlite; }

    // Builds the user message from the target, the action being done and the status text, adds the
    // trimmed detail on its own line, and logs it. Unavailable also sets lost, so EnsureConnected
    // reopens before the next public call.
    Result Fail(Status status, const QString& doing, const QString& detail = {})
    {
        if (status == Status::Unavailable) lost = true;
        Result r;
        r.status = status;
        r.message = platform::Tr(QStringLiteral("История поверок, %1: %2 — %3.")).arg(TargetText(target), doing, StatusText(status));
        if (!detail.trimmed().isEmpty()) r.message += QLatin1Char('\n') + detail.trimmed();
        qCWarning(lcHistory).noquote() << r.message;
        return r;
    }
    Result Fail(const QSqlError& e, const QString& doing)
    {
        const Status s = Classify(target.engine, e);
        // For a duplicate key only the database's own text is shown; other errors also carry the
        // driver's part.
        return Fail(s, doing, s == Status::Invalid ? e.databaseText() : e.text());
    }

    // %ID% becomes INTEGER PRIMARY KEY in SQLite (an alias of the row id, so RETURNING id yields
    // the new row's id) or BIGSERIAL PRIMARY KEY in PostgreSQL.
    QString Sql(const char* text) const
    {
        QString s = L(text);
        s.replace(QStringLiteral("%ID%"), Sqlite() ? QStringLiteral("INTEGER PRIMARY KEY")
                                                    : QStringLiteral("BIGSERIAL PRIMARY KEY"));
        return s;
    }

    // Runs a statement without bound values.
    bool Exec(const QString& sql, Result* r, const QString& doing)
    {
        QSqlQuery q(db);
        if (q.exec(sql)) return true;
        if (r) *r = Fail(q.lastError(), doing);
        return false;
    }
    // Same as Exec for a query already prepared and bound; r may be null when the caller only
    // needs the boolean.
    bool Run(QSqlQuery& q, Result* r, const QString& doing)
    {
        if (q.exec()) return true;
        if (r) *r = Fail(q.lastError(), doing);
        return false;
    }

    // A write transaction: every writer waits for the others (SQLite's write lock, taken at once;
    // PostgreSQL's self-exclusive lock on the audit table), so the audit chain grows one row at a
    // time whoever writes.
    bool Begin(Result* r, const QString& doing)
    {
        if (Sqlite()) return Exec(QStringLiteral("BEGIN IMMEDIATE"), r, doing);
        if (!Exec(QStringLiteral("BEGIN"), r, doing)) return false;
        // A failure after BEGIN succeeded must end the open transaction, otherwise the connection
        // would stay inside it.
        if (version >= 1 && !Exec(QStringLiteral("LOCK TABLE hist_audit IN SHARE ROW EXCLUSIVE MODE"), r, doing)) {
            Rollback();
            return false;
        }
        return true;
    }
    bool Commit(Result* r, const QString& doing)
    {
        // A failed COMMIT is followed by ROLLBACK so the connection is not left in an open or
        // aborted transaction.
        if (Exec(QStringLiteral("COMMIT"), r, doing)) return true;
        Rollback();
        return false;
    }
    void Rollback()
    {
        // The outcome is ignored: callers already hold the error that made them roll back, and
        // rolling back with no open transaction only produces a discarded error.
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
    }

    // Safe to call again on the same Impl: EnsureConnected uses it to reopen after a lost
    // connection.
    bool Connect(Result* r);
    int ReadVersion(Result* r);
    bool Migrate(Result* r);
    bool RebuildState(Result* r);
    bool UpdateState(RowId instrumentId, Result* r);
    bool AppendAudit(const QString& table, RowId row, const QString& action, const Actor& actor,
                     const QString& oldValue, const QString& newValue, const QString& reason, Result* r);
    // Must run inside a transaction opened by Begin; it validates, writes the event and its
    // children, audits and refreshes the state, but never rolls back itself.
    bool InsertEvent(Event& e, const Actor& actor, const QString& action, const QString& oldValue, Result* r);
    // where is a SQL fragment inserted into the text and values are bound positionally; the same
    // fragment and values are reused for each child-table query.
    bool ReadEvents(const QString& where, const QVariantList& values, std::vector<Event>* out, Result* r);
    bool ReadInstrument(RowId id, Instrument* out, Result* r);
    /// False (and `r` says why, the transaction rolled back) when the query fails or another
    /// instrument than `except` has the serial number and type of `i`.
    bool UniqueInstrument(const Instrument& i, RowId except, Result* r, const QString& doing);
    // Reopens the connection only when lost is set; otherwise returns true without touching the
    // database.
    bool EnsureConnected(Result* r);
};

namespace {

// c is the first column of the instrument in the row. The kind is clamped to 0..2, so an
// out-of-range stored number maps to the nearest kind instead of an invalid enum value.
Instrument InstrumentFrom(const QSqlQuery& q, int c = 0)
{
    Instrument i;
    i.id = q.value(c + 0).toLongLong();
    i.kind = InstrumentKind(std::clamp(q.value(c + 1).toInt(), 0, 2));
    i.name = q.value(c + 2).toString();
    i.type = q.value(c + 3).toString();
    i.manufacturer = q.value(c + 4).toString();
    i.model = q.value(c + 5).toString();
    i.serial = q.value(c + 6).toString();
    i.inventoryNumber = q.value(c + 7).toString();
    i.owner = q.value(c + 8).toString();
    i.tag = q.value(c + 9).toString();
    i.rangeLow = q.value(c + 10).toDouble();
    i.rangeHigh = q.value(c + 11).toDouble();
    i.unit = q.value(c + 12).toString();
    i.permissibleError = q.value(c + 13).toDouble();
    i.accuracyClass = q.value(c + 14).toString();
    i.intervalMonths = q.value(c + 15).toInt();
    i.notes = q.value(c + 16).toString();
    return i;
}
// Must equal the number of names in kInstrumentColumns; SummaryFrom reads the state columns
// starting at this index.
constexpr int kInstrumentColumnCount = 17;

// Binds 16 values in the column order of both AddInstrument's INSERT and UpdateInstrument's SET
// list; UpdateInstrument binds the id after them for its WHERE.
void BindInstrument(QSqlQuery& q, const Instrument& i)
{
    Bind(q, int(i.kind));
    Bind(q, i.name);
    Bind(q, i.type);
    Bind(q, i.manufacturer);
    Bind(q, i.model);
    Bind(q, i.serial);
    Bind(q, i.inventoryNumber);
    Bind(q, i.owner);
    Bind(q, i.tag);
    Bind(q, Finite(i.rangeLow));
    Bind(q, Finite(i.rangeHigh));
    Bind(q, i.unit);
    Bind(q, Finite(i.permissibleError));
    Bind(q, i.accuracyClass);
    Bind(q, i.intervalMonths);
    Bind(q, i.notes);
}

// Trimming serial and type makes " 123" and "123" the same to UniqueInstrument, to UNIQUE (serial,
// type) and to Lookup. Non-finite numbers become 0 and a negative interval becomes 0.
Instrument Normalized(Instrument i)
{
    i.serial = i.serial.trimmed();
    i.type = i.type.trimmed();
    i.rangeLow = Finite(i.rangeLow);
    i.rangeHigh = Finite(i.rangeHigh);
    i.permissibleError = Finite(i.permissibleError);
    if (i.intervalMonths < 0) i.intervalMonths = 0;
    return i;
}

// NULL as_found_id and corrects read as 0, the same "no link" value Id writes as NULL; kind and
// stage are clamped into their enum ranges.
Event EventFrom(const QSqlQuery& q)
{
    Event e;
    e.id = q.value(0).toLongLong();
    e.instrumentId = q.value(1).toLongLong();
    e.performedUtc = Time(q.value(2));
    e.utcOffsetSeconds = q.value(3).toInt();
    e.kind = InstrumentKind(std::clamp(q.value(4).toInt(), 0, 2));
    e.isCalibration = q.value(5).toInt() != 0;
    e.isPeriodic = q.value(6).toInt() != 0;
    e.stage = Stage(std::clamp(q.value(7).toInt(), 0, 2));
    e.asFoundId = q.value(8).toLongLong();
    e.corrects = q.value(9).toLongLong();
    e.withdrawn = q.value(10).toInt() != 0;
    e.reason = q.value(11).toString();
    e.decisionRule = q.value(12).toInt();
    e.coefficient = q.value(13).toDouble();
    e.airTemperature = q.value(14).toString();
    e.airHumidity = q.value(15).toString();
    e.airPressure = q.value(16).toString();
    e.performer = q.value(17).toString();
    e.checker = q.value(18).toString();
    e.procedure = q.value(19).toString();
    e.protocolNumber = q.value(20).toString();
    e.protocolDate = q.value(21).toString();
    e.inspectionPassed = q.value(22).toInt() != 0;
    e.passed = q.value(23).toInt() != 0;
    e.recordedBy = q.value(24).toString();
    e.typedName = q.value(25).toString();
    e.recordedUtc = Time(q.value(26));
    return e;
}

// Columns 0 and 1 (event_id, idx) are skipped: ReadEvents attaches each row to its event by column
// 0, and ORDER BY idx keeps the points in their written order.
Point PointFrom(const QSqlQuery& q)
{
    Point p;
    p.reference = Real(q.value(2));
    p.referenceSignal = Real(q.value(3));
    p.measured = Real(q.value(4));
    p.measuredSignal = Real(q.value(5));
    p.error = Real(q.value(6));
    p.errorSignal = Real(q.value(7));
    p.tolerance = Real(q.value(8));
    p.limit = Real(q.value(9));
    p.uncertainty = Real(q.value(10));
    p.coverage = Real(q.value(11));
    p.rangeLow = Real(q.value(12));
    p.rangeHigh = Real(q.value(13));
    p.rule = q.value(14).toInt();
    p.method = q.value(15).toInt();
    p.kind = q.value(16).toInt();
    p.pass = q.value(17).toInt() != 0;
    p.fromArchive = q.value(18).toInt() != 0;
    p.errorUnit = q.value(19).toString();
    return p;
}

// Reads the column order id, role, name, serial, due, notes used by Equipment, SaveEquipment and
// RemoveEquipment; the role is clamped to 0..3.
EquipmentItem EquipmentFrom(const QSqlQuery& q)
{
    EquipmentItem item;
    item.id = q.value(0).toLongLong();
    item.role = EquipmentRole(std::clamp(q.value(1).toInt(), 0, 3));
    item.name = q.value(2).toString();
    item.serial = q.value(3).toString();
    item.due = Day(q.value(4));
    item.notes = q.value(5).toString();
    return item;
}

// The state columns come from a LEFT JOIN, so an instrument with no state row gets invalid dates,
// lastPassed false and a count of 0 instead of failing.
InstrumentSummary SummaryFrom(const QSqlQuery& q)
{
    InstrumentSummary s;
    s.instrument = InstrumentFrom(q);
    s.lastDate = Day(q.value(kInstrumentColumnCount + 0));
    s.lastPassed = q.value(kInstrumentColumnCount + 1).toInt() != 0;
    s.eventCount = q.value(kInstrumentColumnCount + 2).toInt();
    s.nextDue = Day(q.value(kInstrumentColumnCount + 3));
    return s;
}

// Callers append their own WHERE and ORDER BY to this text.
QString SummarySelect()
{
    return QStringLiteral("SELECT %1, s.last_date, s.last_passed, s.event_count, s.next_due FROM hist_instrument i"
                          " LEFT JOIN hist_instrument_state s ON s.instrument_id = i.id")
        .arg(L(kInstrumentColumns));
}

// result pointers are optional; a null one drops the outcome.
void SetResult(Result* out, const Result& r)
{
    if (out) *out = r;
}

} // namespace

// Reuses the connection name and handle when called again and reapplies every setting, then runs
// the engine-specific opening statements. lost is cleared only when all of them succeed.
bool HistoryStore::Impl::Connect(Result* r)
{
    const bool sqlite = Sqlite();
    const QString driver = sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *r = Fail(Status::DriverMissing, platform::Tr(QStringLiteral("открытие")),
                  platform::Tr(QStringLiteral("Нужен пакет %1.")).arg(sqlite ? QStringLiteral("libqt6sql6-sqlite")
                                                               : QStringLiteral("libqt6sql6-psql")));
        return false;
    }
    // The counter is taken only the first time, so reconnects keep the same name.
    if (name.isEmpty()) name = QStringLiteral("lorik_history_%1").arg(++g_connections);
    if (!db.isValid()) db = QSqlDatabase::addDatabase(driver, name);
    if (sqlite) {
        const QFileInfo fi(target.file);
        // The folder is created here because opening an SQLite file creates the file but not its
        // folder.
        if (!QDir().mkpath(fi.absolutePath())) {
            *r = Fail(Status::CannotOpen, platform::Tr(QStringLiteral("открытие")),
                      platform::Tr(QStringLiteral("Папку %1 не удалось создать.")).arg(fi.absolutePath()));
            return false;
        }
        db.setDatabaseName(target.file);
        // A negative busy timeout is clamped to 0.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, options.busyTimeoutMs)));
    } else {
        // A copy, so the timeout from options overrides the target's for this connection without
        // changing the stored target.
        Target t = target;
        if (options.connectTimeoutSeconds > 0) t.connectTimeoutSeconds = options.connectTimeoutSeconds;
        db.setHostName(t.host);
        db.setPort(t.port);
        db.setDatabaseName(t.database);
        db.setUserName(t.user);
        db.setConnectOptions(PostgresOptions(t));
    }
    if (!db.open()) {
        *r = Fail(db.lastError(), platform::Tr(QStringLiteral("открытие")));
        return false;
    }
    if (sqlite) {
        // reading first: a file that is not a database, or a damaged one, says so here
        if (!Exec(QStringLiteral("PRAGMA foreign_keys = ON"), r, platform::Tr(QStringLiteral("открытие")))) return false;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            *r = Fail(q.lastError(), platform::Tr(QStringLiteral("открытие")));
            return false;
        }
    } else {
        // Session settings: client_min_messages = warning keeps notices out of the log, and
        // statement_timeout makes the server cancel a statement that runs too long, which Classify
        // reports as Timeout (0 disables it). Both are lost with the session and so are set again
        // on each reconnect.
        if (!Exec(QStringLiteral("SET client_min_messages = warning"), r, platform::Tr(QStringLiteral("открытие"))) ||
            !Exec(QStringLiteral("SET statement_timeout = %1").arg(std::max(0, options.statementTimeoutMs)), r,
                  platform::Tr(QStringLiteral("открытие"))))
            return false;
    }
    lost = false;
    return true;
}

// Returns 0 for a database without history tables, the stored version when it is readable and at
// least 1, or -1 with r filled. Table names are accepted bare or with the "public." prefix.
int HistoryStore::Impl::ReadVersion(Result* r)
{
    const QStringList tables = db.tables(QSql::Tables);
    const auto has = [&](const char* t) {
        return tables.contains(L(t)) || tables.contains(QStringLiteral("public.") + L(t));
    };
    if (!has("hist_meta")) {
        // History tables without hist_meta are reported as damaged rather than having a schema
        // created over them.
        if (has("hist_instrument") || has("hist_event") || has("hist_audit")) {
            *r = Fail(Status::Corrupt, platform::Tr(QStringLiteral("открытие")), platform::Tr(QStringLiteral("Нет таблицы версии (hist_meta).")));
            return -1;
        }
        return 0;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT value FROM hist_meta WHERE key = 'schema_version'"))) {
        *r = Fail(q.lastError(), platform::Tr(QStringLiteral("чтение версии")));
        return -1;
    }
    bool ok = false;
    // A hist_meta table without the version row leaves ok false and so counts as damaged, like
    // unreadable or non-positive text.
    const int v = q.next() ? q.value(0).toString().toInt(&ok) : 0;
    if (!ok || v < 1) {
        *r = Fail(Status::Corrupt, platform::Tr(QStringLiteral("чтение версии")), platform::Tr(QStringLiteral("Версия схемы не читается.")));
        return -1;
    }
    return v;
}

// Brings the schema from the version found under lock up to kSchemaVersion in one transaction.
// With version 1 found, kSchema1 is skipped, kMigrateTo2 runs, every state row is built and the
// version row becomes kSchemaVersion; any failure rolls all of it back and restores version.
bool HistoryStore::Impl::Migrate(Result* r)
{
    const QString doing = platform::Tr(QStringLiteral("обновление схемы"));
    if (!Sqlite()) {
        // no audit table yet to lock: the creators of one server wait for each other here
        if (!Exec(QStringLiteral("BEGIN"), r, doing)) return false;
        // Transaction-scoped advisory lock: PostgreSQL releases it at COMMIT or ROLLBACK, so
        // concurrent migrations of one server run one after another.
        if (!Exec(QStringLiteral("SELECT pg_advisory_xact_lock(7350046)"), r, doing)) {
            Rollback();
            return false;
        }
    } else if (!Exec(QStringLiteral("BEGIN IMMEDIATE"), r, doing)) {
        return false;
    }
    const int found = ReadVersion(r); // again: another workstation may have done it meanwhile
    if (found < 0) {
        Rollback();
        return false;
    }
    // Another workstation with a newer program may have upgraded the schema in the meantime; this
    // one refuses to write to it.
    if (found > kSchemaVersion) {
        Rollback();
        *r = Fail(Status::NewerSchema, platform::Tr(QStringLiteral("открытие")),
                  platform::Tr(QStringLiteral("Версия схемы %1, программа знает до %2.")).arg(found).arg(kSchemaVersion));
        version = found;
        return false;
    }
    bool ok = true;
    if (found < 1) {
        for (const char* s : kSchema1)
            ok = ok && Exec(Sql(s), r, doing);
        // Written as '1' here and raised to kSchemaVersion by the update below once the later
        // steps succeed.
        ok = ok && Exec(QStringLiteral("INSERT INTO hist_meta (key, value) VALUES ('schema_version', '1')"), r, doing);
    }
    if (ok && found < 2) {
        for (const char* s : kMigrateTo2)
            ok = ok && Exec(Sql(s), r, doing);
        version = 2;
        // State rows are derived from existing events, so a version 1 database gets them filled
        // for all its instruments in the same transaction.
        ok = ok && RebuildState(r);
    }
    if (ok && found < kSchemaVersion)
        ok = Exec(QStringLiteral("UPDATE hist_meta SET value = '%1' WHERE key = 'schema_version'").arg(kSchemaVersion),
                  r, doing);
    if (!ok) {
        Rollback();
        version = found;
        return false;
    }
    if (!Commit(r, doing)) {
        version = found;
        return false;
    }
    version = kSchemaVersion;
    return true;
}

// All ids are collected before the first UpdateState, so no cursor over hist_instrument is still
// open while UpdateState deletes and inserts state rows.
bool HistoryStore::Impl::RebuildState(Result* r)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id FROM hist_instrument"))) {
        *r = Fail(q.lastError(), platform::Tr(QStringLiteral("обновление схемы")));
        return false;
    }
    std::vector<RowId> ids;
    while (q.next())
        ids.push_back(q.value(0).toLongLong());
    for (RowId id : ids)
        if (!UpdateState(id, r)) return false;
    return true;
}

// Replaces the instrument's state row. The current events are those neither withdrawn nor pointed
// to by another event's corrects. The newest of them by performed_utc, then id, gives last_event,
// its local date and pass flag. With A and B recorded and C correcting B, the current events are A
// and C, so the count is 2.
bool HistoryStore::Impl::UpdateState(RowId instrumentId, Result* r)
{
    const QString doing = platform::Tr(QStringLiteral("запись"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT e.id, e.performed_utc, e.utc_offset, e.passed FROM hist_event e"
                             " WHERE e.instrument_id = ? AND e.withdrawn = 0 AND NOT EXISTS"
                             " (SELECT 1 FROM hist_event c WHERE c.corrects = e.id)"
                             " ORDER BY e.performed_utc DESC, e.id DESC"));
    Bind(q, qint64(instrumentId));
    if (!Run(q, r, doing)) return false;
    RowId last = 0;
    QDate lastDate;
    bool passed = false;
    int count = 0;
    // All rows are counted, but only the first (the newest) supplies last, lastDate and passed.
    while (q.next()) {
        if (count++ == 0) {
            last = q.value(0).toLongLong();
            lastDate = LocalDate(Time(q.value(1)), q.value(2).toInt());
            passed = q.value(3).toInt() != 0;
        }
    }
    QSqlQuery iq(db);
    iq.prepare(QStringLiteral("SELECT interval_months FROM hist_instrument WHERE id = ?"));
    Bind(iq, qint64(instrumentId));
    if (!Run(iq, r, doing)) return false;
    // A missing instrument row gives interval 0.
    const int interval = iq.next() ? iq.value(0).toInt() : 0;
    const QDate due = NextDue(lastDate, interval);
    QSqlQuery d(db);
    // Delete then insert works the same whether a state row already exists or not, on both
    // engines.
    d.prepare(QStringLiteral("DELETE FROM hist_instrument_state WHERE instrument_id = ?"));
    Bind(d, qint64(instrumentId));
    if (!Run(d, r, doing)) return false;
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO hist_instrument_state (instrument_id, last_event, last_date, last_passed,"
                               " event_count, next_due) VALUES (?, ?, ?, ?, ?, ?)"));
    Bind(ins, qint64(instrumentId));
    Bind(ins, Id(last));
    Bind(ins, Day(lastDate));
    Bind(ins, passed ? 1 : 0);
    Bind(ins, count);
    // A typed null variant goes around Bind(QString), so an invalid due date is stored as NULL
    // rather than ''; DueList only lists rows where next_due is not NULL.
    Bind(ins, due.isValid() ? QVariant(Day(due)) : QVariant(QMetaType::fromType<QString>()));
    return Run(ins, r, doing);
}

// Must run inside Begin's transaction: the write lock keeps two writers from reading the same last
// row and both taking its seq + 1. The first row gets seq 1 and prevHash from GenesisHash; every
// later row takes seq + 1 and the previous row's hash, and its own hash is computed over the
// completed entry.
bool HistoryStore::Impl::AppendAudit(const QString& table, RowId row, const QString& action, const Actor& actor,
                                     const QString& oldValue, const QString& newValue, const QString& reason,
                                     Result* r)
{
    const QString doing = platform::Tr(QStringLiteral("запись журнала изменений"));
    QSqlQuery last(db);
    if (!last.exec(QStringLiteral("SELECT seq, hash FROM hist_audit ORDER BY seq DESC LIMIT 1"))) {
        *r = Fail(last.lastError(), doing);
        return false;
    }
    AuditEntry a;
    a.prevHash = GenesisHash();
    a.seq = 1;
    if (last.next()) {
        a.seq = last.value(0).toLongLong() + 1;
        a.prevHash = last.value(1).toString();
    }
    a.table = table;
    a.rowId = row;
    a.action = action;
    a.osUser = actor.osUser;
    a.typedName = actor.typedName;
    a.whenUtc = QDateTime::currentDateTimeUtc();
    a.oldValue = oldValue;
    a.newValue = newValue;
    a.reason = reason;
    a.hash = AuditHash(a);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO hist_audit (seq, tbl, row_id, action, os_user, typed_name, when_utc,"
                             " old_value, new_value, reason, prev_hash, hash) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    Bind(q, qint64(a.seq));
    Bind(q, a.table);
    Bind(q, qint64(a.rowId));
    Bind(q, a.action);
    Bind(q, a.osUser);
    Bind(q, a.typedName);
    Bind(q, Time(a.whenUtc));
    Bind(q, a.oldValue);
    Bind(q, a.newValue);
    Bind(q, a.reason);
    Bind(q, a.prevHash);
    Bind(q, a.hash);
    return Run(q, r, doing);
}

// except is the instrument being updated, or 0 from AddInstrument. Unlike ReadInstrument this
// rolls back itself, so callers return r directly.
bool HistoryStore::Impl::UniqueInstrument(const Instrument& i, RowId except, Result* r, const QString& doing)
{
    QSqlQuery dup(db);
    dup.prepare(QStringLiteral("SELECT id FROM hist_instrument WHERE serial = ? AND type = ? AND id <> ?"));
    Bind(dup, i.serial);
    Bind(dup, i.type);
    Bind(dup, qint64(except));
    if (!Run(dup, r, doing)) {
        Rollback();
        return false;
    }
    if (dup.next()) {
        Rollback();
        *r = Fail(Status::Invalid, doing,
                  platform::Tr(QStringLiteral("Прибор %1 зав. № %2 уже есть в реестре.")).arg(i.type, i.serial));
        return false;
    }
    return true;
}

// Reports NotFound when no row has the id; does not roll back, that is the caller's task.
bool HistoryStore::Impl::ReadInstrument(RowId id, Instrument* out, Result* r)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM hist_instrument i WHERE i.id = ?").arg(L(kInstrumentColumns)));
    Bind(q, qint64(id));
    if (!Run(q, r, platform::Tr(QStringLiteral("чтение прибора")))) return false;
    if (!q.next()) {
        *r = Fail(Status::NotFound, platform::Tr(QStringLiteral("чтение прибора")), platform::Tr(QStringLiteral("Прибора %1 нет в реестре.")).arg(id));
        return false;
    }
    *out = InstrumentFrom(q);
    return true;
}

// Checks in order: the instrument exists, an as-left event's as-found partner, and a correction's
// target; then it normalizes times and recorder, and writes the event, points, files, equipment,
// audit row and state. The stored kind always comes from the instrument, whatever the caller set.
bool HistoryStore::Impl::InsertEvent(Event& e, const Actor& actor, const QString& action, const QString& oldValue,
                                     Result* r)
{
    const QString doing = platform::Tr(QStringLiteral("запись события"));
    Instrument instrument;
    if (!ReadInstrument(e.instrumentId, &instrument, r)) {
        // A missing instrument is the caller's bad input here, not a lookup miss, so NotFound
        // becomes Invalid.
        if (r->status == Status::NotFound) r->status = Status::Invalid;
        return false;
    }
    e.kind = instrument.kind;
    // A referenced event must exist and belong to the same instrument; on success its stored form
    // is copied into found.
    const auto check = [&](RowId id, const QString& what, Event* found) {
        std::vector<Event> events;
        if (!ReadEvents(QStringLiteral("id = ?"), {qint64(id)}, &events, r)) return false;
        if (events.empty() || events.front().instrumentId != e.instrumentId) {
            *r = Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("%1 %2 не найдено у этого прибора.")).arg(what).arg(id));
            return false;
        }
        *found = events.front();
        return true;
    };
    if (e.stage == Stage::AsLeft) {
        Event found;
        if (!e.asFoundId) {
            *r = Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Не указано событие «до регулировки».")));
            return false;
        }
        if (!check(e.asFoundId, platform::Tr(QStringLiteral("Событие «до регулировки»")), &found)) return false;
        if (found.stage != Stage::AsFound) {
            *r = Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Событие %1 записано не как «до регулировки».")).arg(e.asFoundId));
            return false;
        }
    } else {
        // Only as-left events keep an as-found link; any other stage has it cleared.
        e.asFoundId = 0;
    }
    if (e.corrects) {
        Event found;
        if (!check(e.corrects, platform::Tr(QStringLiteral("Исправляемое событие")), &found)) return false;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id FROM hist_event WHERE corrects = ?"));
        Bind(q, qint64(e.corrects));
        if (!Run(q, r, doing)) return false;
        // Each event may be corrected or withdrawn only once, and a withdrawal record (withdrawn
        // set) cannot itself be corrected, so corrections form a single line per event.
        if (found.withdrawn || q.next()) {
            *r = Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Событие %1 уже исправлено или отменено.")).arg(e.corrects));
            return false;
        }
        if (e.reason.trimmed().isEmpty()) {
            *r = Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Не указана причина исправления.")));
            return false;
        }
    } else {
        // The withdrawn flag only has meaning on a record that corrects another event.
        e.withdrawn = false;
    }
    if (!e.performedUtc.isValid()) e.performedUtc = QDateTime::currentDateTimeUtc();
    e.performedUtc = e.performedUtc.toUTC();
    e.coefficient = Finite(e.coefficient);
    e.recordedBy = actor.osUser;
    e.typedName = actor.typedName;
    e.recordedUtc = QDateTime::currentDateTimeUtc();
    // times are kept to the millisecond (the stored text)
    e.performedUtc = Time(QVariant(Time(e.performedUtc)));
    e.recordedUtc = Time(QVariant(Time(e.recordedUtc)));

    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO hist_event (instrument_id, performed_utc, utc_offset, kind, is_calibration,"
                             " is_periodic, stage, as_found_id, corrects, withdrawn, reason, decision_rule, coefficient,"
                             " air_temperature, air_humidity, air_pressure, performer, checker, procedure_doc,"
                             " protocol_number, protocol_date, inspection_passed, passed, recorded_by, typed_name,"
                             " recorded_utc) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING id"));
    Bind(q, qint64(e.instrumentId));
    Bind(q, Time(e.performedUtc));
    Bind(q, e.utcOffsetSeconds);
    Bind(q, int(e.kind));
    Bind(q, e.isCalibration ? 1 : 0);
    Bind(q, e.isPeriodic ? 1 : 0);
    Bind(q, int(e.stage));
    Bind(q, Id(e.asFoundId));
    Bind(q, Id(e.corrects));
    Bind(q, e.withdrawn ? 1 : 0);
    Bind(q, e.reason);
    Bind(q, e.decisionRule);
    Bind(q, e.coefficient);
    Bind(q, e.airTemperature);
    Bind(q, e.airHumidity);
    Bind(q, e.airPressure);
    Bind(q, e.performer);
    Bind(q, e.checker);
    Bind(q, e.procedure);
    Bind(q, e.protocolNumber);
    Bind(q, e.protocolDate);
    Bind(q, e.inspectionPassed ? 1 : 0);
    Bind(q, e.passed ? 1 : 0);
    Bind(q, e.recordedBy);
    Bind(q, e.typedName);
    Bind(q, Time(e.recordedUtc));
    // Run succeeding with no returned row leaves r successful, so a generic write failure is
    // reported instead.
    if (!Run(q, r, doing) || !q.next()) {
        if (r->ok()) *r = Fail(Status::WriteFailed, doing);
        return false;
    }
    e.id = q.value(0).toLongLong();
    // Releases the insert before the child statements run on the same connection.
    q.finish();

    // points, a chunk of rows per statement (one round trip each)
    for (size_t from = 0; from < e.points.size(); from += kPointsPerStatement) {
        const size_t n = std::min(e.points.size() - from, size_t(kPointsPerStatement));
        QString sql = QStringLiteral("INSERT INTO hist_point (%1) VALUES ").arg(L(kPointColumns));
        const QString row = QLatin1Char('(') + QStringList(kPointColumnCount, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        for (size_t k = 0; k < n; ++k)
            sql += (k ? QStringLiteral(",") : QString()) + row;
        QSqlQuery p(db);
        p.prepare(sql);
        for (size_t k = 0; k < n; ++k) {
            const Point& pt = e.points[from + k];
            Bind(p, qint64(e.id));
            Bind(p, int(from + k));
            for (double v : {pt.reference, pt.referenceSignal, pt.measured, pt.measuredSignal, pt.error, pt.errorSignal,
                             pt.tolerance, pt.limit, pt.uncertainty, pt.coverage, pt.rangeLow, pt.rangeHigh})
                Bind(p, Real(v));
            Bind(p, pt.rule);
            Bind(p, pt.method);
            Bind(p, pt.kind);
            Bind(p, pt.pass ? 1 : 0);
            Bind(p, pt.fromArchive ? 1 : 0);
            Bind(p, pt.errorUnit);
        }
        if (!Run(p, r, doing)) return false;
    }
    for (size_t k = 0; k < e.files.size(); ++k) {
        QSqlQuery f(db);
        f.prepare(QStringLiteral("INSERT INTO hist_event_file (event_id, idx, path, sha256) VALUES (?,?,?,?)"));
        Bind(f, qint64(e.id));
        Bind(f, int(k));
        Bind(f, e.files[k].path);
        Bind(f, e.files[k].sha256);
        if (!Run(f, r, doing)) return false;
    }
    for (size_t k = 0; k < e.equipment.size(); ++k) {
        const EquipmentUse& u = e.equipment[k];
        QSqlQuery f(db);
        f.prepare(QStringLiteral("INSERT INTO hist_event_equipment (event_id, idx, role, name, serial, due, overdue)"
                                 " VALUES (?,?,?,?,?,?,?)"));
        Bind(f, qint64(e.id));
        Bind(f, int(k));
        Bind(f, int(u.role));
        Bind(f, u.name);
        Bind(f, u.serial);
        Bind(f, Day(u.due));
        Bind(f, u.overdue ? 1 : 0);
        if (!Run(f, r, doing)) return false;
    }
    // The new value is the canonical text of the finished event (id, normalized times, recorder),
    // which VerifyAudit later compares with the table's contents.
    if (!AppendAudit(QStringLiteral("event"), e.id, action, actor, oldValue, CanonicalText(e), e.reason, r))
        return false;
    // Recorded last, after all rows of the event exist, because the state is derived from the
    // current events.
    return UpdateState(e.instrumentId, r);
}

// Reads matching events in time order, then fills points, files and equipment with one query per
// child table, filtered by a subquery over the same where and values. Child rows are attached
// through a map from event id to position in out, in idx order.
bool HistoryStore::Impl::ReadEvents(const QString& where, const QVariantList& values, std::vector<Event>* out,
                                    Result* r)
{
    const QString doing = platform::Tr(QStringLiteral("чтение событий"));
    out->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM hist_event WHERE %2 ORDER BY performed_utc, id").arg(L(kEventColumns), where));
    for (const QVariant& v : values)
        Bind(q, v);
    if (!Run(q, r, doing)) return false;
    std::map<RowId, size_t> index;
    while (q.next()) {
        index[q.value(0).toLongLong()] = out->size();
        out->push_back(EventFrom(q));
    }
    // No events, so the child queries are skipped.
    if (out->empty()) return true;
    const QString sub = QStringLiteral("SELECT id FROM hist_event WHERE %1").arg(where);
    // Each sql holds a "%1" that receives the subquery. For points the first arg fills the column
    // list and writes a literal "%1" where "%2" stood, which this lambda's arg then replaces.
    const auto detail = [&](const QString& sql, auto&& take) {
        QSqlQuery d(db);
        d.setForwardOnly(true);
        d.prepare(sql.arg(sub));
        for (const QVariant& v : values)
            Bind(d, v);
        if (!Run(d, r, doing)) return false;
        while (d.next()) {
            const auto it = index.find(d.value(0).toLongLong());
            if (it != index.end()) take((*out)[it->second], d);
        }
        return true;
    };
    return detail(QStringLiteral("SELECT %1 FROM hist_point WHERE event_id IN (%2) ORDER BY event_id, idx")
                      .arg(L(kPointColumns), QStringLiteral("%1")),
                  [](Event& e, const QSqlQuery& d) { e.points.push_back(PointFrom(d)); }) &&
           detail(QStringLiteral("SELECT event_id, path, sha256 FROM hist_event_file WHERE event_id IN (%1)"
                                 " ORDER BY event_id, idx"),
                  [](Event& e, const QSqlQuery& d) {
                      e.files.push_back({d.value(1).toString(), d.value(2).toString()});
                  }) &&
           detail(QStringLiteral("SELECT event_id, role, name, serial, due, overdue FROM hist_event_equipment"
                                 " WHERE event_id IN (%1) ORDER BY event_id, idx"),
                  [](Event& e, const QSqlQuery& d) {
                      EquipmentUse u;
                      u.role = EquipmentRole(std::clamp(d.value(1).toInt(), 0, 3));
                      u.name = d.value(2).toString();
                      u.serial = d.value(3).toString();
                      u.due = Day(d.value(4));
                      u.overdue = d.value(5).toInt() != 0;
                      e.equipment.push_back(u);
                  });
}

// After a lost connection the handle is closed and reopened with the same settings; a failed
// reopen returns its own reason. The schema version is not read again.
bool HistoryStore::Impl::EnsureConnected(Result* r)
{
    if (!lost) return true;
    db.close();
    return Connect(r);
}

// ---------------------------------------------------------------------------------------------

HistoryStore::HistoryStore(const Target& target, std::unique_ptr<Impl> impl)
    : m_target(target), m_impl(std::move(impl))
{
}

HistoryStore::~HistoryStore() = default;

// Order: connect, read the version, refuse a newer schema, then for SQLite an optional quick check
// (only when a schema already exists), WAL journal and full synchronous writes, then migration
// when behind. result always receives the outcome, an empty Result on success; the store is
// returned only when every step succeeded.
std::unique_ptr<HistoryStore> HistoryStore::Open(const Target& target, const OpenOptions& options, Result* result)
{
    Result r;
    auto impl = std::make_unique<Impl>();
    impl->target = target;
    impl->options = options;
    if (!impl->Connect(&r)) {
        SetResult(result, r);
        return nullptr;
    }
    const int found = impl->ReadVersion(&r);
    if (found < 0) {
        SetResult(result, r);
        return nullptr;
    }
    if (found > kSchemaVersion) {
        SetResult(result, impl->Fail(Status::NewerSchema, platform::Tr(QStringLiteral("открытие")),
                                     platform::Tr(QStringLiteral("Версия схемы %1, программа знает до %2.")).arg(found).arg(kSchemaVersion)));
        return nullptr;
    }
    impl->version = found;
    if (impl->Sqlite()) {
        if (options.integrityCheck && found > 0) {
            QSqlQuery q(impl->db);
            if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
                SetResult(result, impl->Fail(q.lastError(), platform::Tr(QStringLiteral("проверка целостности"))));
                return nullptr;
            }
            const QString answer = q.next() ? q.value(0).toString() : QString();
            // quick_check answers with the single row "ok" when it finds nothing; otherwise its
            // first row is shown as the detail.
            if (answer != QStringLiteral("ok")) {
                SetResult(result, impl->Fail(Status::Corrupt, platform::Tr(QStringLiteral("проверка целостности")), answer));
                return nullptr;
            }
        }
        QSqlQuery q(impl->db);
        if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
            SetResult(result, impl->Fail(q.lastError(), platform::Tr(QStringLiteral("открытие"))));
            return nullptr;
        }
        if (!impl->Exec(QStringLiteral("PRAGMA synchronous = FULL"), &r, platform::Tr(QStringLiteral("открытие")))) {
            SetResult(result, r);
            return nullptr;
        }
    }
    if (found < kSchemaVersion && !impl->Migrate(&r)) {
        SetResult(result, r);
        return nullptr;
    }
    impl->version = kSchemaVersion;
    SetResult(result, Result{});
    return std::unique_ptr<HistoryStore>(new HistoryStore(target, std::move(impl)));
}

// Reads the version without creating or migrating anything. A missing SQLite file returns 0 before
// Connect, which would otherwise create it; -1 means failure with result filled. The stack Impl
// removes its connection when it goes out of scope.
int HistoryStore::ProbeSchemaVersion(const Target& target, const OpenOptions& options, Result* result)
{
    Result r;
    Impl impl;
    impl.target = target;
    impl.options = options;
    if (target.engine == Engine::Sqlite && !QFileInfo::exists(target.file)) {
        SetResult(result, r);
        return 0;
    }
    if (!impl.Connect(&r)) {
        SetResult(result, r);
        return -1;
    }
    const int v = impl.ReadVersion(&r);
    SetResult(result, r);
    return v;
}

int HistoryStore::SchemaVersion() const
{
    return m_impl->version;
}

// SQLite runs the full integrity check. PostgreSQL only counts rows in each listed table, so a
// missing or unreadable table is reported with the query's error.
Result HistoryStore::CheckIntegrity()
{
    Result r;
    if (!m_impl->EnsureConnected(&r)) return r;
    QSqlQuery q(m_impl->db);
    if (m_impl->Sqlite()) {
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) return m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("проверка целостности")));
        const QString answer = q.next() ? q.value(0).toString() : QString();
        if (answer != QStringLiteral("ok")) return m_impl->Fail(Status::Corrupt, platform::Tr(QStringLiteral("проверка целостности")), answer);
        return r;
    }
    for (const char* t : {"hist_meta", "hist_instrument", "hist_event", "hist_point", "hist_audit", "hist_equipment"})
        if (!q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(L(t))))
            return m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("проверка целостности")));
    return r;
}

// Kind (negative means any) and owner are filtered in SQL; the trimmed text is then matched
// case-insensitively against eight instrument fields in the loop. "WHERE 1 = 1" lets each filter
// simply append " AND ...".
std::vector<InstrumentSummary> HistoryStore::Instruments(const InstrumentFilter& filter, Result* result)
{
    std::vector<InstrumentSummary> out;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return out;
    }
    QString sql = SummarySelect() + QStringLiteral(" WHERE 1 = 1");
    QVariantList values;
    if (filter.kind >= 0) {
        sql += QStringLiteral(" AND i.kind = ?");
        values << filter.kind;
    }
    if (!filter.owner.isEmpty()) {
        sql += QStringLiteral(" AND i.owner = ?");
        values << filter.owner;
    }
    sql += QStringLiteral(" ORDER BY i.serial, i.type, i.id");
    QSqlQuery q(m_impl->db);
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : values)
        Bind(q, v);
    if (!m_impl->Run(q, &r, platform::Tr(QStringLiteral("чтение реестра")))) {
        SetResult(result, r);
        return out;
    }
    const QString text = filter.text.trimmed();
    while (q.next()) {
        InstrumentSummary s = SummaryFrom(q);
        if (!text.isEmpty()) {
            const Instrument& i = s.instrument;
            bool hit = false;
            for (const QString* f : {&i.serial, &i.type, &i.name, &i.tag, &i.owner, &i.inventoryNumber, &i.manufacturer,
                                     &i.model})
                hit = hit || f->contains(text, Qt::CaseInsensitive);
            if (!hit) continue;
        }
        out.push_back(std::move(s));
    }
    SetResult(result, r);
    return out;
}

Result HistoryStore::GetInstrument(RowId id, Instrument* out)
{
    Result r;
    // r is filled by whichever step fails first; on success out holds the instrument.
    if (m_impl->EnsureConnected(&r)) m_impl->ReadInstrument(id, out, &r);
    return r;
}

// Matches the trimmed serial across all types. With none, NotFound; with several (the same serial
// on two types gives count 2), Invalid, though out still holds the match with the lowest id and
// count tells how many.
Result HistoryStore::FindBySerial(const QString& serial, Instrument* out, int* count)
{
    Result r;
    if (count) *count = 0;
    if (!m_impl->EnsureConnected(&r)) return r;
    QSqlQuery q(m_impl->db);
    q.prepare(QStringLiteral("SELECT %1 FROM hist_instrument i WHERE i.serial = ? ORDER BY i.id").arg(L(kInstrumentColumns)));
    Bind(q, serial.trimmed());
    if (!m_impl->Run(q, &r, platform::Tr(QStringLiteral("поиск прибора")))) return r;
    int n = 0;
    while (q.next()) {
        if (n++ == 0) *out = InstrumentFrom(q);
    }
    if (count) *count = n;
    if (n == 0)
        return m_impl->Fail(Status::NotFound, platform::Tr(QStringLiteral("поиск прибора")),
                            platform::Tr(QStringLiteral("Прибора с заводским номером %1 нет в реестре.")).arg(serial));
    if (n > 1)
        return m_impl->Fail(Status::Invalid, platform::Tr(QStringLiteral("поиск прибора")),
                            platform::Tr(QStringLiteral("Заводской номер %1 у %2 приборов разных типов.")).arg(serial).arg(n));
    return r;
}

// Scans every instrument in the program instead of in SQL. exact gets the id of the row whose
// stored serial and type equal the trimmed inputs (columns 6 and 3), and every other row NearMatch
// accepts goes to near.
InstrumentMatch HistoryStore::Lookup(const QString& serial, const QString& type, Result* result)
{
    InstrumentMatch m;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return m;
    }
    const QString s = serial.trimmed(), t = type.trimmed();
    QSqlQuery q(m_impl->db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT %1 FROM hist_instrument i ORDER BY i.id").arg(L(kInstrumentColumns)))) {
        SetResult(result, m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("поиск прибора"))));
        return m;
    }
    while (q.next()) {
        const QString rs = q.value(6).toString(), rt = q.value(3).toString();
        if (rs == s && rt == t) m.exact = q.value(0).toLongLong();
        else if (NearMatch(s, t, rs, rt)) m.near.push_back(InstrumentFrom(q));
    }
    SetResult(result, r);
    return m;
}

// Normalizes, requires a serial, then under one transaction checks uniqueness, inserts, audits
// with an empty old value and creates the state row. The caller's instrument receives the id and
// normalized values only after the commit succeeds.
Result HistoryStore::AddInstrument(Instrument& instrument, const Actor& actor)
{
    Result r;
    const QString doing = platform::Tr(QStringLiteral("добавление прибора"));
    if (!m_impl->EnsureConnected(&r)) return r;
    Instrument i = Normalized(instrument);
    if (i.serial.isEmpty()) return m_impl->Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Не указан заводской номер.")));
    if (!m_impl->Begin(&r, doing)) return r;
    if (!m_impl->UniqueInstrument(i, 0, &r, doing)) return r;
    QSqlQuery q(m_impl->db);
    q.prepare(QStringLiteral("INSERT INTO hist_instrument (kind, name, type, manufacturer, model, serial, inventory,"
                             " owner, tag, range_low, range_high, unit, permissible_error, accuracy_class,"
                             " interval_months, notes) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) RETURNING id"));
    BindInstrument(q, i);
    if (!m_impl->Run(q, &r, doing) || !q.next()) {
        m_impl->Rollback();
        // r still ok means the insert ran but returned no id.
        return r.ok() ? m_impl->Fail(Status::WriteFailed, doing) : r;
    }
    i.id = q.value(0).toLongLong();
    q.finish();
    if (!m_impl->AppendAudit(QStringLiteral("instrument"), i.id, QStringLiteral("insert"), actor, {}, CanonicalText(i),
                             {}, &r) ||
        !m_impl->UpdateState(i.id, &r) || !m_impl->Commit(&r, doing)) {
        m_impl->Rollback();
        return r;
    }
    instrument = i;
    return r;
}

// Reads the old row inside the transaction for the audit's old text. The state row is rebuilt
// because next_due depends on interval_months.
Result HistoryStore::UpdateInstrument(const Instrument& instrument, const Actor& actor, const QString& reason)
{
    Result r;
    const QString doing = platform::Tr(QStringLiteral("изменение прибора"));
    if (!m_impl->EnsureConnected(&r)) return r;
    const Instrument i = Normalized(instrument);
    if (i.serial.isEmpty()) return m_impl->Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Не указан заводской номер.")));
    if (!m_impl->Begin(&r, doing)) return r;
    Instrument old;
    if (!m_impl->ReadInstrument(i.id, &old, &r)) {
        m_impl->Rollback();
        return r;
    }
    if (!m_impl->UniqueInstrument(i, i.id, &r, doing)) return r;
    QSqlQuery q(m_impl->db);
    q.prepare(QStringLiteral("UPDATE hist_instrument SET kind = ?, name = ?, type = ?, manufacturer = ?, model = ?,"
                             " serial = ?, inventory = ?, owner = ?, tag = ?, range_low = ?, range_high = ?, unit = ?,"
                             " permissible_error = ?, accuracy_class = ?, interval_months = ?, notes = ? WHERE id = ?"));
    BindInstrument(q, i);
    Bind(q, qint64(i.id));
    if (!m_impl->Run(q, &r, doing) ||
        !m_impl->AppendAudit(QStringLiteral("instrument"), i.id, QStringLiteral("update"), actor, CanonicalText(old),
                             CanonicalText(i), reason, &r) ||
        !m_impl->UpdateState(i.id, &r) || !m_impl->Commit(&r, doing)) {
        m_impl->Rollback();
        return r;
    }
    return r;
}

// The corrected event's text is read before the transaction to become the audit's old value, and
// the action is insert, correct or withdraw. If that event is missing, old stays empty and
// InsertEvent's own check rejects the write. The caller's event is replaced (id, kind, times,
// recorder) only after a successful commit.
Result HistoryStore::RecordEvent(Event& event, const Actor& actor)
{
    Result r;
    const QString doing = platform::Tr(QStringLiteral("запись события"));
    if (!m_impl->EnsureConnected(&r)) return r;
    Event e = event;
    QString old;
    QString action = QStringLiteral("insert");
    if (e.corrects) {
        std::vector<Event> found;
        if (!m_impl->ReadEvents(QStringLiteral("id = ?"), {qint64(e.corrects)}, &found, &r)) return r;
        if (!found.empty()) old = CanonicalText(found.front());
        action = e.withdrawn ? QStringLiteral("withdraw") : QStringLiteral("correct");
    }
    if (!m_impl->Begin(&r, doing)) return r;
    if (!m_impl->InsertEvent(e, actor, action, old, &r) || !m_impl->Commit(&r, doing)) {
        m_impl->Rollback();
        return r;
    }
    event = e;
    return r;
}

// A correction is a new event pointing at the corrected one; InsertEvent requires a non-blank
// reason for it.
Result HistoryStore::CorrectEvent(RowId corrected, Event& replacement, const QString& reason, const Actor& actor)
{
    replacement.corrects = corrected;
    replacement.withdrawn = false;
    replacement.reason = reason;
    return RecordEvent(replacement, actor);
}

// A withdrawal is a new record that corrects the original with withdrawn set, copies its
// identifying fields and carries no points. It is dated now, with this workstation's current UTC
// offset. UpdateState then ignores both the original, which is corrected, and the withdrawal
// record itself.
Result HistoryStore::WithdrawEvent(RowId withdrawn, const QString& reason, const Actor& actor, RowId* id)
{
    Event e;
    {
        Result r = GetEvent(withdrawn, &e);
        if (!r.ok()) return r;
    }
    Event w;
    w.instrumentId = e.instrumentId;
    w.performedUtc = QDateTime::currentDateTimeUtc();
    w.utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
    w.kind = e.kind;
    w.isCalibration = e.isCalibration;
    w.isPeriodic = e.isPeriodic;
    w.corrects = withdrawn;
    w.withdrawn = true;
    w.reason = reason;
    w.protocolNumber = e.protocolNumber;
    Result r = RecordEvent(w, actor);
    if (r.ok() && id) *id = w.id;
    return r;
}

// NotFound when no event has the id; otherwise out receives the event with its points, files and
// equipment.
Result HistoryStore::GetEvent(RowId id, Event* out)
{
    Result r;
    if (!m_impl->EnsureConnected(&r)) return r;
    std::vector<Event> found;
    if (!m_impl->ReadEvents(QStringLiteral("id = ?"), {qint64(id)}, &found, &r)) return r;
    if (found.empty())
        return m_impl->Fail(Status::NotFound, platform::Tr(QStringLiteral("чтение события")), platform::Tr(QStringLiteral("События %1 нет.")).arg(id));
    *out = std::move(found.front());
    return r;
}

// With all false, keeps only current events by the same rule as UpdateState: withdrawal records
// and every event another event corrects are dropped. A, B and C correcting B give A and C.
std::vector<Event> HistoryStore::History(RowId instrumentId, bool all, Result* result)
{
    std::vector<Event> events;
    Result r;
    if (!m_impl->EnsureConnected(&r) ||
        !m_impl->ReadEvents(QStringLiteral("instrument_id = ?"), {qint64(instrumentId)}, &events, &r)) {
        SetResult(result, r);
        return {};
    }
    if (!all) {
        std::set<RowId> superseded;
        for (const Event& e : events)
            if (e.corrects) superseded.insert(e.corrects);
        std::erase_if(events, [&](const Event& e) { return e.withdrawn || superseded.count(e.id); });
    }
    SetResult(result, r);
    return events;
}

// Any failure, including one to reconnect, returns false, the same answer as "not superseded".
bool HistoryStore::IsSuperseded(RowId id)
{
    Result r;
    if (!m_impl->EnsureConnected(&r)) return false;
    QSqlQuery q(m_impl->db);
    q.prepare(QStringLiteral("SELECT id FROM hist_event WHERE corrects = ?"));
    Bind(q, qint64(id));
    return m_impl->Run(q, &r, platform::Tr(QStringLiteral("чтение событий"))) && q.next();
}

// withinDays below 0 lists every instrument with a due date. Otherwise it lists those due on or
// before today plus withinDays, overdue ones included: with 30, any next_due up to 30 days ahead.
// The bound is compared as yyyy-MM-dd text.
std::vector<InstrumentSummary> HistoryStore::DueList(const QDate& today, int withinDays, Result* result)
{
    std::vector<InstrumentSummary> out;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return out;
    }
    QString sql = SummarySelect() + QStringLiteral(" WHERE s.next_due IS NOT NULL");
    if (withinDays >= 0) sql += QStringLiteral(" AND s.next_due <= ?");
    sql += QStringLiteral(" ORDER BY s.next_due, i.serial, i.id");
    QSqlQuery q(m_impl->db);
    q.setForwardOnly(true);
    q.prepare(sql);
    if (withinDays >= 0) Bind(q, Day(today.addDays(withinDays)));
    if (!m_impl->Run(q, &r, platform::Tr(QStringLiteral("чтение сроков поверки")))) {
        SetResult(result, r);
        return out;
    }
    while (q.next())
        out.push_back(SummaryFrom(q));
    SetResult(result, r);
    return out;
}

std::vector<EquipmentItem> HistoryStore::Equipment(Result* result)
{
    std::vector<EquipmentItem> out;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return out;
    }
    QSqlQuery q(m_impl->db);
    if (!q.exec(QStringLiteral("SELECT id, role, name, serial, due, notes FROM hist_equipment ORDER BY role, name, serial, id"))) {
        SetResult(result, m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("чтение средств поверки"))));
        return out;
    }
    while (q.next())
        out.push_back(EquipmentFrom(q));
    SetResult(result, r);
    return out;
}

// Id 0 inserts a new register item; any other id must exist and is updated. Name and serial are
// trimmed and at least one of them is required. The audit action is "update" whenever an old text
// was read, and the caller's item receives the id only after commit.
Result HistoryStore::SaveEquipment(EquipmentItem& item, const Actor& actor)
{
    Result r;
    const QString doing = platform::Tr(QStringLiteral("запись средства поверки"));
    if (!m_impl->EnsureConnected(&r)) return r;
    EquipmentItem it = item;
    it.name = it.name.trimmed();
    it.serial = it.serial.trimmed();
    if (it.name.isEmpty() && it.serial.isEmpty())
        return m_impl->Fail(Status::Invalid, doing, platform::Tr(QStringLiteral("Не указаны ни название, ни заводской номер.")));
    if (!m_impl->Begin(&r, doing)) return r;
    QString old;
    QSqlQuery q(m_impl->db);
    if (it.id) {
        QSqlQuery o(m_impl->db);
        o.prepare(QStringLiteral("SELECT id, role, name, serial, due, notes FROM hist_equipment WHERE id = ?"));
        Bind(o, qint64(it.id));
        if (!m_impl->Run(o, &r, doing)) {
            m_impl->Rollback();
            return r;
        }
        if (!o.next()) {
            m_impl->Rollback();
            return m_impl->Fail(Status::NotFound, doing, platform::Tr(QStringLiteral("Средства поверки %1 нет.")).arg(it.id));
        }
        old = CanonicalText(EquipmentFrom(o));
        q.prepare(QStringLiteral("UPDATE hist_equipment SET role = ?, name = ?, serial = ?, due = ?, notes = ? WHERE id = ?"));
    } else {
        q.prepare(QStringLiteral("INSERT INTO hist_equipment (role, name, serial, due, notes) VALUES (?,?,?,?,?) RETURNING id"));
    }
    Bind(q, int(it.role));
    Bind(q, it.name);
    Bind(q, it.serial);
    Bind(q, Day(it.due));
    Bind(q, it.notes);
    // The id comes last, for the UPDATE's WHERE.
    if (it.id) Bind(q, qint64(it.id));
    if (!m_impl->Run(q, &r, doing)) {
        m_impl->Rollback();
        return r;
    }
    if (!it.id) {
        if (!q.next()) {
            m_impl->Rollback();
            return m_impl->Fail(Status::WriteFailed, doing);
        }
        it.id = q.value(0).toLongLong();
    }
    // Releases the statement before AppendAudit runs on the same connection.
    q.finish();
    if (!m_impl->AppendAudit(QStringLiteral("equipment"), it.id, old.isEmpty() ? QStringLiteral("insert") : QStringLiteral("update"),
                             actor, old, CanonicalText(it), {}, &r) ||
        !m_impl->Commit(&r, doing)) {
        m_impl->Rollback();
        return r;
    }
    item = it;
    return r;
}

// The deleted row's text is kept as the audit's old value; VerifyAudit then expects the row to be
// absent from the table.
Result HistoryStore::RemoveEquipment(RowId id, const Actor& actor)
{
    Result r;
    const QString doing = platform::Tr(QStringLiteral("удаление средства поверки"));
    if (!m_impl->EnsureConnected(&r)) return r;
    if (!m_impl->Begin(&r, doing)) return r;
    QSqlQuery o(m_impl->db);
    o.prepare(QStringLiteral("SELECT id, role, name, serial, due, notes FROM hist_equipment WHERE id = ?"));
    Bind(o, qint64(id));
    if (!m_impl->Run(o, &r, doing)) {
        m_impl->Rollback();
        return r;
    }
    if (!o.next()) {
        m_impl->Rollback();
        return m_impl->Fail(Status::NotFound, doing, platform::Tr(QStringLiteral("Средства поверки %1 нет.")).arg(id));
    }
    const QString old = CanonicalText(EquipmentFrom(o));
    o.finish();
    QSqlQuery d(m_impl->db);
    d.prepare(QStringLiteral("DELETE FROM hist_equipment WHERE id = ?"));
    Bind(d, qint64(id));
    if (!m_impl->Run(d, &r, doing) ||
        !m_impl->AppendAudit(QStringLiteral("equipment"), id, QStringLiteral("delete"), actor, old, {}, {}, &r) ||
        !m_impl->Commit(&r, doing)) {
        m_impl->Rollback();
        return r;
    }
    return r;
}

// Fills each use's due date and overdue flag from the equipment register; on a read error every
// use is left unchanged. A register item must have the same role and either the use's trimmed
// serial, or no serial and the use's name. A use with a serial that matches nothing falls back to
// the name rule. Due equal to date is not overdue.
void HistoryStore::ResolveEquipment(std::vector<EquipmentUse>& uses, const QDate& date, Result* result)
{
    Result r;
    const std::vector<EquipmentItem> items = Equipment(&r);
    SetResult(result, r);
    if (!r.ok()) return;
    for (EquipmentUse& u : uses) {
        const EquipmentItem* match = nullptr;
        for (const EquipmentItem& it : items) {
            if (it.role != u.role) continue;
            if (!u.serial.trimmed().isEmpty() ? it.serial == u.serial.trimmed()
                                              : (it.serial.isEmpty() && it.name == u.name.trimmed())) {
                match = &it;
                break;
            }
        }
        if (!match && !u.serial.trimmed().isEmpty()) {
            for (const EquipmentItem& it : items)
                if (it.role == u.role && it.serial.isEmpty() && it.name == u.name.trimmed()) {
                    match = &it;
                    break;
                }
        }
        if (!match) continue;
        u.due = match->due;
        u.overdue = u.due.isValid() && u.due < date;
    }
}

// First replays the chain in seq order, keeping only the first break but still recording each
// row's latest audit row. It then compares every instrument, event and equipment row with that
// text and looks for audited rows the tables no longer hold. The finding with the lowest seq is
// reported.
AuditCheck HistoryStore::VerifyAudit(Result* result)
{
    AuditCheck check;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return check;
    }
    struct Finding {
        RowId seq;
        QString what;
    };
    std::vector<Finding> findings;
    struct Last {
        RowId seq = 0;
        QString action;
        QString text;
    };
    // Latest audit row per (table, row id); its action is overwritten with "seen" once the row is
    // found in the tables.
    std::map<std::pair<QString, RowId>, Last> last;
    {
        QSqlQuery q(m_impl->db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT ") + AuditColumns() + QStringLiteral(" FROM hist_audit ORDER BY seq"))) {
            SetResult(result, m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("проверка журнала изменений"))));
            return check;
        }
        QString prev = GenesisHash();
        RowId expected = 1;
        while (q.next()) {
            const AuditEntry a = AuditRow(q);
            ++check.rowsChecked;
            // Only the first break is recorded: after one, every later link would differ too, but
            // the loop keeps going to fill last.
            if (findings.empty()) {
                if (a.seq != expected)
                    findings.push_back({expected, QStringLiteral("звено %1 журнала изменений отсутствует").arg(expected)});
                else if (a.prevHash != prev)
                    findings.push_back({a.seq, QStringLiteral("звено %1 не ссылается на звено %2").arg(a.seq).arg(a.seq - 1)});
                else if (AuditHash(a) != a.hash)
                    findings.push_back({a.seq, QStringLiteral("звено %1 (%2 %3) изменено: его хеш не сходится")
                                                   .arg(a.seq).arg(TableText(a.table)).arg(a.rowId)});
            }
            // The next link is checked against this row's stored hash, so a single altered row
            // does not also flag its successor.
            prev = a.hash;
            expected = a.seq + 1;
            last[{a.table, a.rowId}] = Last{a.seq, a.action, a.newValue};
        }
    }
    // each stored row against its last audit text
    const auto compare = [&](const QString& table, RowId id, const QString& now) {
        const auto it = last.find({table, id});
        if (it == last.end()) {
            // A row with no audit row at all sorts after every real seq, so it is reported only
            // when no chain or content problem exists, and firstBroken is then 0.
            findings.push_back({std::numeric_limits<RowId>::max(),
                                QStringLiteral("%1 %2 не записан(о) в журнал изменений: добавлено помимо программы")
                                    .arg(TableText(table)).arg(id)});
            return;
        }
        if (it->second.action == QStringLiteral("delete")) {
            findings.push_back({it->second.seq, QStringLiteral("%1 %2 удалено по звену %3, но есть в базе")
                                                    .arg(TableText(table)).arg(id).arg(it->second.seq)});
        } else if (it->second.text != now) {
            findings.push_back({it->second.seq, QStringLiteral("%1 %2 изменено помимо программы после звена %3 (поле %4)")
                                                    .arg(TableText(table)).arg(id).arg(it->second.seq)
                                                    .arg(Difference(it->second.text, now))});
        }
        // Marks the row as present so the final pass does not report it as deleted outside the
        // program.
        it->second.action = QStringLiteral("seen");
    };
    {
        QSqlQuery q(m_impl->db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT %1 FROM hist_instrument i ORDER BY i.id").arg(L(kInstrumentColumns)))) {
            SetResult(result, m_impl->Fail(q.lastError(), platform::Tr(QStringLiteral("проверка журнала изменений"))));
            return check;
        }
        while (q.next()) {
            const Instrument i = InstrumentFrom(q);
            compare(QStringLiteral("instrument"), i.id, CanonicalText(i));
        }
    }
    {
        std::vector<Event> events;
        // "1 = 1" selects every event together with its child rows.
        if (!m_impl->ReadEvents(QStringLiteral("1 = 1"), {}, &events, &r)) {
            SetResult(result, r);
            return check;
        }
        for (const Event& e : events)
            compare(QStringLiteral("event"), e.id, CanonicalText(e));
    }
    // On a read error Equipment returns an empty list and leaves r failed, which is checked after
    // the loop.
    for (const EquipmentItem& item : Equipment(&r))
        compare(QStringLiteral("equipment"), item.id, CanonicalText(item));
    if (!r.ok()) {
        SetResult(result, r);
        return check;
    }
    // rows the audit has but the tables lost
    for (const auto& [key, l] : last)
        if (l.action != QStringLiteral("seen") && l.action != QStringLiteral("delete"))
            findings.push_back({l.seq, QStringLiteral("%1 %2 (звено %3) удалено помимо программы")
                                           .arg(TableText(key.first)).arg(key.second).arg(l.seq)});
    if (!findings.empty()) {
        // Findings are not in seq order (chain, then tables, then missing rows), so the earliest
        // seq is searched for.
        const auto first = std::min_element(findings.begin(), findings.end(),
                                            [](const Finding& a, const Finding& b) { return a.seq < b.seq; });
        check.intact = false;
        check.firstBroken = first->seq == std::numeric_limits<RowId>::max() ? 0 : first->seq;
        check.what = first->what;
    }
    SetResult(result, r);
    return check;
}

// Newest rows first; a negative limit is clamped to 0 and so returns none.
std::vector<AuditEntry> HistoryStore::Audit(int limit, Result* result)
{
    std::vector<AuditEntry> out;
    Result r;
    if (!m_impl->EnsureConnected(&r)) {
        SetResult(result, r);
        return out;
    }
    QSqlQuery q(m_impl->db);
    q.prepare(QStringLiteral("SELECT ") + AuditColumns() + QStringLiteral(" FROM hist_audit ORDER BY seq DESC LIMIT ?"));
    Bind(q, std::max(0, limit));
    if (!m_impl->Run(q, &r, platform::Tr(QStringLiteral("чтение журнала изменений")))) {
        SetResult(result, r);
        return out;
    }
    while (q.next()) {
        out.push_back(AuditRow(q));
    }
    SetResult(result, r);
    return out;
}

} // namespace history
