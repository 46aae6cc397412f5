/*
 * Keeps records that are waiting for the database in a JSON file and reads them back.
 * SerializePending writes a root object with a format tag, a version and the records. Each record
 * holds an instrument, an event, the instrument id, the actor and the queue time. ParsePending
 * checks the tag and version, rebuilds the records with small and enumerated fields clamped, and
 * drops any record lacking an instrument or event object. PendingFile builds on these: Load reads
 * the file, Append loads it, adds one record and stores the whole list, and Store writes the list
 * or removes the file when it is empty.
 */
#include "history/pending.h"

#include "platform/filewrite.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cmath>
#include <limits>

namespace history {
namespace {

// Compared exactly on parse; a JSON file with any other tag is refused.
constexpr char kFormat[] = "lorikws-history-pending";
// ParsePending accepts versions 1 to this value only.
constexpr int kVersion = 1;
// Load reads at most 256 MiB of the file.
constexpr qint64 kMaxBytes = 256 * 1024 * 1024;

// Numbers: a non-finite value is written as null and read back as NaN; a missing one reads as 0.
QJsonValue Num(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}
// An infinity therefore comes back as NaN, not as itself. A string or boolean reads as 0, like a
// missing value.
double Num(const QJsonValue& v)
{
    if (v.isNull()) return std::numeric_limits<double>::quiet_NaN();
    return v.toDouble(0);
}
qint64 Int(const QJsonValue& v)
{
    // Ids travel as JSON doubles. Non-finite values, and magnitudes above 9.0e15 (below 2^53),
    // give 0 rather than an inexact integer. Fractions are cut toward zero, e.g. 2.7 gives 2, and
    // non-numbers give 0.
    const double d = v.toDouble(0);
    if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return 0;
    return qint64(d);
}
int Small(const QJsonValue& v, int low, int high, int fallback)
{
    // A value that is not a number, or lies outside [low, high], gives the fallback. For example
    // kind 5 with range 0 to 2 gives 0, and a missing interval_months gives 12.
    const qint64 i = v.isDouble() ? Int(v) : fallback;
    return i < low || i > high ? fallback : int(i);
}
QString Time(const QDateTime& t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}
QDateTime Time(const QJsonValue& v)
{
    // A missing or non-string value gives an empty string and so a null QDateTime. A valid time is
    // returned in UTC, whatever offset it was written with.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : QDateTime();
}

QJsonObject ToJson(const Instrument& i)
{
    // The instrument's id is not written here; SerializePending stores the record's instrumentId
    // beside this object.
    return QJsonObject{{QStringLiteral("kind"), int(i.kind)},
                       {QStringLiteral("name"), i.name},
                       {QStringLiteral("type"), i.type},
                       {QStringLiteral("manufacturer"), i.manufacturer},
                       {QStringLiteral("model"), i.model},
                       {QStringLiteral("serial"), i.serial},
                       {QStringLiteral("inventory"), i.inventoryNumber},
                       {QStringLiteral("owner"), i.owner},
                       {QStringLiteral("tag"), i.tag},
                       {QStringLiteral("range_low"), Num(i.rangeLow)},
                       {QStringLiteral("range_high"), Num(i.rangeHigh)},
                       {QStringLiteral("unit"), i.unit},
                       {QStringLiteral("permissible_error"), Num(i.permissibleError)},
                       {QStringLiteral("class"), i.accuracyClass},
                       {QStringLiteral("interval_months"), i.intervalMonths},
                       {QStringLiteral("notes"), i.notes}};
}

Instrument InstrumentFrom(const QJsonObject& o)
{
    Instrument i;
    i.kind = InstrumentKind(Small(o.value(QStringLiteral("kind")), 0, 2, 0));
    i.name = o.value(QStringLiteral("name")).toString();
    i.type = o.value(QStringLiteral("type")).toString();
    i.manufacturer = o.value(QStringLiteral("manufacturer")).toString();
    i.model = o.value(QStringLiteral("model")).toString();
    i.serial = o.value(QStringLiteral("serial")).toString();
    i.inventoryNumber = o.value(QStringLiteral("inventory")).toString();
    i.owner = o.value(QStringLiteral("owner")).toString();
    i.tag = o.value(QStringLiteral("tag")).toString();
    i.rangeLow = Num(o.value(QStringLiteral("range_low")));
    i.rangeHigh = Num(o.value(QStringLiteral("range_high")));
    i.unit = o.value(QStringLiteral("unit")).toString();
    i.permissibleError = Num(o.value(QStringLiteral("permissible_error")));
    i.accuracyClass = o.value(QStringLiteral("class")).toString();
    // A missing or out-of-range interval reads as 12 months, not 0, so NextDue still gives a date
    // for such a record.
    i.intervalMonths = Small(o.value(QStringLiteral("interval_months")), 0, 1200, 12);
    i.notes = o.value(QStringLiteral("notes")).toString();
    return i;
}

QJsonObject ToJson(const Point& p)
{
    return QJsonObject{{QStringLiteral("reference"), Num(p.reference)},
                       {QStringLiteral("reference_signal"), Num(p.referenceSignal)},
                       {QStringLiteral("measured"), Num(p.measured)},
                       {QStringLiteral("measured_signal"), Num(p.measuredSignal)},
                       {QStringLiteral("error"), Num(p.error)},
                       {QStringLiteral("error_signal"), Num(p.errorSignal)},
                       {QStringLiteral("tolerance"), Num(p.tolerance)},
                       {QStringLiteral("limit"), Num(p.limit)},
                       {QStringLiteral("u"), Num(p.uncertainty)},
                       {QStringLiteral("k"), Num(p.coverage)},
                       {QStringLiteral("range_low"), Num(p.rangeLow)},
                       {QStringLiteral("range_high"), Num(p.rangeHigh)},
                       {QStringLiteral("rule"), p.rule},
                       {QStringLiteral("method"), p.method},
                       {QStringLiteral("kind"), p.kind},
                       {QStringLiteral("pass"), p.pass},
                       {QStringLiteral("archive"), p.fromArchive},
                       {QStringLiteral("unit"), p.errorUnit}};
}

Point PointFrom(const QJsonObject& o)
{
    Point p;
    p.reference = Num(o.value(QStringLiteral("reference")));
    p.referenceSignal = Num(o.value(QStringLiteral("reference_signal")));
    p.measured = Num(o.value(QStringLiteral("measured")));
    p.measuredSignal = Num(o.value(QStringLiteral("measured_signal")));
    p.error = Num(o.value(QStringLiteral("error")));
    p.errorSignal = Num(o.value(QStringLiteral("error_signal")));
    p.tolerance = Num(o.value(QStringLiteral("tolerance")));
    p.limit = Num(o.value(QStringLiteral("limit")));
    p.uncertainty = Num(o.value(QStringLiteral("u")));
    p.coverage = Num(o.value(QStringLiteral("k")));
    p.rangeLow = Num(o.value(QStringLiteral("range_low")));
    p.rangeHigh = Num(o.value(QStringLiteral("range_high")));
    // rule and method accept 0 or 1 and fall back to 0. kind accepts -1 to 2 and falls back to -1.
    // pass and archive read as false when missing.
    p.rule = Small(o.value(QStringLiteral("rule")), 0, 1, 0);
    p.method = Small(o.value(QStringLiteral("method")), 0, 1, 0);
    p.kind = Small(o.value(QStringLiteral("kind")), -1, 2, -1);
    p.pass = o.value(QStringLiteral("pass")).toBool();
    p.fromArchive = o.value(QStringLiteral("archive")).toBool();
    p.errorUnit = o.value(QStringLiteral("unit")).toString();
    return p;
}

QJsonObject ToJson(const Event& e)
{
    QJsonArray files, points, equipment;
    for (const ProtocolFile& f : e.files)
        files.append(QJsonObject{{QStringLiteral("path"), f.path}, {QStringLiteral("sha256"), f.sha256}});
    for (const Point& p : e.points)
        points.append(ToJson(p));
    for (const EquipmentUse& u : e.equipment)
        equipment.append(QJsonObject{{QStringLiteral("role"), int(u.role)},
                                     {QStringLiteral("name"), u.name},
                                     {QStringLiteral("serial"), u.serial},
                                     {QStringLiteral("due"), u.due.isValid() ? u.due.toString(Qt::ISODate) : QString()},
                                     {QStringLiteral("overdue"), u.overdue}});
    // as_found and corrects go out as doubles, which Int reads back. The event's own id, its
    // instrument id and its recorded fields are not written.
    return QJsonObject{{QStringLiteral("performed"), Time(e.performedUtc)},
                       {QStringLiteral("utc_offset"), e.utcOffsetSeconds},
                       {QStringLiteral("kind"), int(e.kind)},
                       {QStringLiteral("calibration"), e.isCalibration},
                       {QStringLiteral("periodic"), e.isPeriodic},
                       {QStringLiteral("stage"), int(e.stage)},
                       {QStringLiteral("as_found"), double(e.asFoundId)},
                       {QStringLiteral("corrects"), double(e.corrects)},
                       {QStringLiteral("withdrawn"), e.withdrawn},
                       {QStringLiteral("reason"), e.reason},
                       {QStringLiteral("rule"), e.decisionRule},
                       {QStringLiteral("coefficient"), Num(e.coefficient)},
                       {QStringLiteral("air_temperature"), e.airTemperature},
                       {QStringLiteral("air_humidity"), e.airHumidity},
                       {QStringLiteral("air_pressure"), e.airPressure},
                       {QStringLiteral("performer"), e.performer},
                       {QStringLiteral("checker"), e.checker},
                       {QStringLiteral("procedure"), e.procedure},
                       {QStringLiteral("protocol_number"), e.protocolNumber},
                       {QStringLiteral("protocol_date"), e.protocolDate},
                       {QStringLiteral("inspection_passed"), e.inspectionPassed},
                       {QStringLiteral("passed"), e.passed},
                       {QStringLiteral("typed_name"), e.typedName},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("points"), points},
                       {QStringLiteral("equipment"), equipment}};
}

Event EventFrom(const QJsonObject& o)
{
    Event e;
    e.performedUtc = Time(o.value(QStringLiteral("performed")));
    // utc_offset is kept within ±18 hours (±64800 s). Outside that range, or when missing, the
    // event reads as UTC.
    e.utcOffsetSeconds = Small(o.value(QStringLiteral("utc_offset")), -18 * 3600, 18 * 3600, 0);
    e.kind = InstrumentKind(Small(o.value(QStringLiteral("kind")), 0, 2, 0));
    e.isCalibration = o.value(QStringLiteral("calibration")).toBool();
    // periodic alone defaults to true when missing; every other flag in this reader defaults to
    // false.
    e.isPeriodic = o.value(QStringLiteral("periodic")).toBool(true);
    e.stage = Stage(Small(o.value(QStringLiteral("stage")), 0, 2, 0));
    e.asFoundId = Int(o.value(QStringLiteral("as_found")));
    e.corrects = Int(o.value(QStringLiteral("corrects")));
    e.withdrawn = o.value(QStringLiteral("withdrawn")).toBool();
    e.reason = o.value(QStringLiteral("reason")).toString();
    e.decisionRule = Small(o.value(QStringLiteral("rule")), 0, 1, 0);
    e.coefficient = Num(o.value(QStringLiteral("coefficient")));
    e.airTemperature = o.value(QStringLiteral("air_temperature")).toString();
    e.airHumidity = o.value(QStringLiteral("air_humidity")).toString();
    e.airPressure = o.value(QStringLiteral("air_pressure")).toString();
    e.performer = o.value(QStringLiteral("performer")).toString();
    e.checker = o.value(QStringLiteral("checker")).toString();
    e.procedure = o.value(QStringLiteral("procedure")).toString();
    e.protocolNumber = o.value(QStringLiteral("protocol_number")).toString();
    e.protocolDate = o.value(QStringLiteral("protocol_date")).toString();
    e.inspectionPassed = o.value(QStringLiteral("inspection_passed")).toBool();
    e.passed = o.value(QStringLiteral("passed")).toBool();
    e.typedName = o.value(QStringLiteral("typed_name")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        e.files.push_back({f.value(QStringLiteral("path")).toString(), f.value(QStringLiteral("sha256")).toString()});
    }
    for (const QJsonValue& v : o.value(QStringLiteral("points")).toArray())
        e.points.push_back(PointFrom(v.toObject()));
    for (const QJsonValue& v : o.value(QStringLiteral("equipment")).toArray()) {
        const QJsonObject u = v.toObject();
        EquipmentUse use;
        // Roles outside 0..3 read as 3, and an empty or malformed due string gives a null QDate.
        use.role = EquipmentRole(Small(u.value(QStringLiteral("role")), 0, 3, 3));
        use.name = u.value(QStringLiteral("name")).toString();
        use.serial = u.value(QStringLiteral("serial")).toString();
        use.due = QDate::fromString(u.value(QStringLiteral("due")).toString(), Qt::ISODate);
        use.overdue = u.value(QStringLiteral("overdue")).toBool();
        e.equipment.push_back(use);
    }
    return e;
}

} // namespace

QByteArray SerializePending(const std::vector<PendingRecord>& records)
{
    QJsonArray list;
    for (const PendingRecord& r : records)
        list.append(QJsonObject{{QStringLiteral("instrument"), ToJson(r.instrument)},
                                {QStringLiteral("event"), ToJson(r.event)},
                                {QStringLiteral("instrument_id"), double(r.instrumentId)},
                                {QStringLiteral("os_user"), r.actor.osUser},
                                {QStringLiteral("typed_name"), r.actor.typedName},
                                {QStringLiteral("queued"), Time(r.queuedUtc)}});
    // The format tag and version are what ParsePending checks before it reads any record.
    const QJsonObject root{{QStringLiteral("format"), QString::fromLatin1(kFormat)},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("records"), list}};
    // Indented for reading; fromJson ignores the whitespace on the way back.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ParsePending(const QByteArray& bytes, std::vector<PendingRecord>* out, QString* error, int* skipped)
{
    // skipped and error may be null; out is assigned only when the call returns true.
    if (skipped) *skipped = 0;
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    const QJsonObject root = doc.object();
    // A parse error, a non-object root and a wrong or missing format tag all give the same error
    // text.
    if (parse.error != QJsonParseError::NoError || !doc.isObject() ||
        root.value(QStringLiteral("format")).toString() != QString::fromLatin1(kFormat)) {
        if (error) *error = QStringLiteral("файл не является списком записей, ожидающих базу данных");
        return false;
    }
    const QJsonValue version = root.value(QStringLiteral("version"));
    // version must be a number from 1 to kVersion; a missing or string version fails here too.
    if (!version.isDouble() || version.toDouble() < 1 || version.toDouble() > kVersion) {
        if (error) *error = QStringLiteral("файл ожидающих записей создан более новой версией программы");
        return false;
    }
    std::vector<PendingRecord> records;
    // A missing or non-array records value iterates as empty, so such a file parses to zero
    // records.
    for (const QJsonValue& v : root.value(QStringLiteral("records")).toArray()) {
        const QJsonObject o = v.toObject();
        // A record without both objects is counted in skipped and left out instead of failing the
        // whole file. Its other fields fall back to defaults.
        if (!o.value(QStringLiteral("instrument")).isObject() || !o.value(QStringLiteral("event")).isObject()) {
            if (skipped) ++*skipped;
            continue;
        }
        PendingRecord r;
        r.instrument = InstrumentFrom(o.value(QStringLiteral("instrument")).toObject());
        r.event = EventFrom(o.value(QStringLiteral("event")).toObject());
        r.instrumentId = Int(o.value(QStringLiteral("instrument_id")));
        r.actor.osUser = o.value(QStringLiteral("os_user")).toString();
        r.actor.typedName = o.value(QStringLiteral("typed_name")).toString();
        r.queuedUtc = Time(o.value(QStringLiteral("queued")));
        records.push_back(std::move(r));
    }
    *out = std::move(records);
    return true;
}

bool PendingFile::Load(std::vector<PendingRecord>* out, QString* error) const
{
    // out is cleared first, so after any failure the caller holds no records rather than stale
    // ones.
    out->clear();
    QFile f(m_path);
    // No file means nothing is pending, so this is success with an empty list.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("файл %1 не читается").arg(m_path);
        return false;
    }
    // Bytes beyond kMaxBytes are not read, so ParsePending gets the file cut off at that size.
    const QByteArray bytes = f.read(kMaxBytes);
    QString why;
    if (!ParsePending(bytes, out, &why)) {
        if (error) *error = QStringLiteral("%1: %2").arg(m_path, why);
        return false;
    }
    return true;
}

int PendingFile::Count() const
{
    std::vector<PendingRecord> records;
    // Any load failure counts as 0; call Load to tell a failure from an empty queue.
    return Load(&records) ? int(records.size()) : 0;
}

bool PendingFile::Append(const PendingRecord& record, int* error)
{
    std::vector<PendingRecord> records;
    QString why;
    if (!Load(&records, &why)) {
        // an unreadable pending file is never overwritten: what it holds may still be recovered
        if (error) *error = EINVAL;
        return false;
    }
    // This is load-modify-store, so the whole file is rewritten on each append. Records
    // ParsePending skipped are not in records, so the rewrite leaves them out.
    records.push_back(record);
    return Store(records, error);
}

bool PendingFile::Store(const std::vector<PendingRecord>& records, int* error)
{
    if (records.empty()) {
        // An empty list removes the file, so Load later sees nothing pending. A file already gone
        // counts as success, and a failed remove gives EACCES.
        if (!QFile::exists(m_path) || QFile::remove(m_path)) return true;
        if (error) *error = EACCES;
        return false;
    }
    // A non-empty list is serialized whole and handed to platform::WriteFileAtomically along with
    // the caller's error pointer.
    return platform::WriteFileAtomically(m_path, SerializePending(records), error);
}

} // namespace history
