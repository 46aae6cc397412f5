/*
 * Builds the texts the audit chain hashes. AuditHash joins an entry's fields, each
 * length-prefixed, in a fixed order and takes the lowercase hex SHA-256 of those UTF-8 bytes. The
 * CanonicalText overloads turn stored rows into JSON objects through Canon. Canon keeps key to
 * serialized value in a sorted map, so the order of its calls never changes the output, while list
 * items keep their vector order. Renaming a key or changing field order, number format or escaping
 * changes the hash or text of every row already written.
 */
#include "history/audit.h"

#include <QCryptographicHash>

#include <cmath>
#include <map>

namespace history {
namespace {

// A canonical JSON object: keys sorted (std::map), fields at their default left out, so a column
// added later with its default value changes no text written before it.
class Canon {
public:
    void Text(const char* key, const QString& value)
    {
        // Empty text is left out like any default, so an empty string and a never-set one give the
        // same JSON.
        if (!value.isEmpty()) m_fields[QString::fromLatin1(key)] = Quote(value);
    }
    void Number(const char* key, double value)
    {
        // NaN and infinities become null, zero is left out, and other values print with 17
        // significant digits, enough for the double to read back unchanged. QString::number writes
        // '.' whatever the locale.
        if (!std::isfinite(value)) m_fields[QString::fromLatin1(key)] = QStringLiteral("null");
        else if (value != 0) m_fields[QString::fromLatin1(key)] = QString::number(value, 'g', 17);
    }
    void Integer(const char* key, qint64 value)
    {
        if (value != 0) m_fields[QString::fromLatin1(key)] = QString::number(value);
    }
    void Flag(const char* key, bool value)
    {
        if (value) m_fields[QString::fromLatin1(key)] = QStringLiteral("true");
    }
    void Raw(const char* key, const QString& json) { m_fields[QString::fromLatin1(key)] = json; }
    void List(const char* key, const QStringList& items)
    {
        // Items are already JSON texts from nested Canon objects and are joined as given, so their
        // order is part of the text.
        if (!items.isEmpty()) m_fields[QString::fromLatin1(key)] = QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    QString Json() const
    {
        QString out = QStringLiteral("{");
        bool first = true;
        // std::map iterates keys in ascending QString order. All keys here are lowercase ASCII and
        // underscores, so this is plain byte order.
        for (const auto& [k, v] : m_fields) {
            if (!first) out += QLatin1Char(',');
            first = false;
            out += Quote(k) + QLatin1Char(':') + v;
        }
        return out + QLatin1Char('}');
    }

    static QString Quote(const QString& s)
    {
        QString out = QStringLiteral("\"");
        for (const QChar c : s) {
            switch (c.unicode()) {
            case '"': out += QStringLiteral("\\\""); break;
            case '\\': out += QStringLiteral("\\\\"); break;
            case '\n': out += QStringLiteral("\\n"); break;
            case '\r': out += QStringLiteral("\\r"); break;
            case '\t': out += QStringLiteral("\\t"); break;
            default:
                if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else out += c;
            }
        }
        return out + QLatin1Char('"');
    }

private:
    std::map<QString, QString> m_fields;
};

QString Time(const QDateTime& t)
{
    // An invalid time gives an empty string, which Text then leaves out.
    return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QString Day(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

void Field(QByteArray& out, const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    // The length prefix keeps fields from running into each other. "abc" gives 3:abc and a
    // newline, and an empty field gives 0: and a newline, so ("ab","c") and ("a","bc") hash
    // differently. The length counts UTF-8 bytes, not characters.
    out += QByteArray::number(bytes.size()) + ':' + bytes + '\n';
}

} // namespace

QString GenesisHash()
{
    // It is as long as a hex SHA-256, so the first entry's prevHash has the same form as every
    // later one.
    return QString(64, QLatin1Char('0'));
}

QString AuditHash(const AuditEntry& e)
{
    QByteArray text;
    // prevHash comes first, which ties this entry to the one before it.
    Field(text, e.prevHash);
    Field(text, QString::number(e.seq));
    Field(text, e.table);
    Field(text, QString::number(e.rowId));
    Field(text, e.action);
    Field(text, e.osUser);
    Field(text, e.typedName);
    Field(text, Time(e.whenUtc));
    Field(text, e.oldValue);
    Field(text, e.newValue);
    Field(text, e.reason);
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString CanonicalText(const Instrument& i)
{
    Canon c;
    c.Integer("id", i.id);
    // Enums are stored as ints, and the value 0 is left out like every other zero.
    c.Integer("kind", int(i.kind));
    c.Text("name", i.name);
    c.Text("type", i.type);
    c.Text("manufacturer", i.manufacturer);
    c.Text("model", i.model);
    c.Text("serial", i.serial);
    c.Text("inventory", i.inventoryNumber);
    c.Text("owner", i.owner);
    c.Text("tag", i.tag);
    c.Number("range_low", i.rangeLow);
    c.Number("range_high", i.rangeHigh);
    c.Text("unit", i.unit);
    c.Number("permissible_error", i.permissibleError);
    c.Text("class", i.accuracyClass);
    c.Integer("interval_months", i.intervalMonths);
    c.Text("notes", i.notes);
    return c.Json();
}

QString CanonicalText(const Event& e)
{
    Canon c;
    c.Integer("id", e.id);
    c.Integer("instrument", e.instrumentId);
    c.Text("performed", Time(e.performedUtc));
    c.Integer("utc_offset", e.utcOffsetSeconds);
    c.Integer("kind", int(e.kind));
    c.Flag("calibration", e.isCalibration);
    c.Flag("periodic", e.isPeriodic);
    c.Integer("stage", int(e.stage));
    c.Integer("as_found", e.asFoundId);
    c.Integer("corrects", e.corrects);
    c.Flag("withdrawn", e.withdrawn);
    c.Text("reason", e.reason);
    c.Integer("rule", e.decisionRule);
    c.Number("coefficient", e.coefficient);
    c.Text("air_temperature", e.airTemperature);
    c.Text("air_humidity", e.airHumidity);
    c.Text("air_pressure", e.airPressure);
    c.Text("performer", e.performer);
    c.Text("checker", e.checker);
    c.Text("procedure", e.procedure);
    c.Text("protocol_number", e.protocolNumber);
    c.Text("protocol_date", e.protocolDate);
    c.Flag("inspection_passed", e.inspectionPassed);
    c.Flag("passed", e.passed);
    c.Text("recorded_by", e.recordedBy);
    c.Text("typed_name", e.typedName);
    c.Text("recorded", Time(e.recordedUtc));
    QStringList files;
    // Files, points and equipment nest as canonical objects in the event's vector order. An event
    // with none of one kind has no key for it.
    for (const ProtocolFile& f : e.files) {
        Canon fc;
        fc.Text("path", f.path);
        fc.Text("sha256", f.sha256);
        files << fc.Json();
    }
    c.List("files", files);
    QStringList points;
    for (const Point& p : e.points) {
        Canon pc;
        pc.Number("reference", p.reference);
        pc.Number("reference_signal", p.referenceSignal);
        pc.Number("measured", p.measured);
        pc.Number("measured_signal", p.measuredSignal);
        pc.Number("error", p.error);
        pc.Number("error_signal", p.errorSignal);
        pc.Number("tolerance", p.tolerance);
        pc.Number("limit", p.limit);
        pc.Number("u", p.uncertainty);
        pc.Number("k", p.coverage);
        pc.Number("range_low", p.rangeLow);
        pc.Number("range_high", p.rangeHigh);
        pc.Integer("rule", p.rule);
        pc.Integer("method", p.method);
        pc.Integer("kind", p.kind);
        pc.Flag("pass", p.pass);
        pc.Flag("archive", p.fromArchive);
        pc.Text("unit", p.errorUnit);
        points << pc.Json();
    }
    c.List("points", points);
    QStringList equipment;
    for (const EquipmentUse& u : e.equipment) {
        Canon uc;
        uc.Integer("role", int(u.role));
        uc.Text("name", u.name);
        uc.Text("serial", u.serial);
        uc.Text("due", Day(u.due));
        uc.Flag("overdue", u.overdue);
        equipment << uc.Json();
    }
    c.List("equipment", equipment);
    return c.Json();
}

QString CanonicalText(const EquipmentItem& item)
{
    Canon c;
    c.Integer("id", item.id);
    c.Integer("role", int(item.role));
    c.Text("name", item.name);
    c.Text("serial", item.serial);
    c.Text("due", Day(item.due));
    c.Text("notes", item.notes);
    return c.Json();
}

} // namespace history
