/*
 * Turns a verification result list and the protocol's device record into a small CSV journal
 * encoded in CP1251, and reads such a journal back with strict checks. Writing walks two tables of
 * member pointers: kFields for the key,value lines and kRowFields for the 17 numbers of each
 * result row. Reading reverses the same tables. SplitCsv cuts the text into records, then the
 * version, the keyed fields up to "rows", the row count and each row are validated in that order.
 * A version-1 journal is upgraded to the current row meaning after the checks. ResultJournal wraps
 * the file: it writes atomically, reads with a size cap, and moves the file aside under another
 * name.
 */
#include "verification/resultjournal.h"

#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "verification/verdict.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace verification {
namespace {

// "%.9g": nine significant digits bring every 32-bit float back exactly.
QString RealText(float v)
{
    // Forty bytes hold any nine-digit general form with sign and exponent. For example, 0.1f is
    // written "0.100000001".
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::general, 9);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString CsvField(const QString& text)
{
    // A field is quoted only when it holds a separator, quote or line break. For example, a"b
    // becomes "a""b" and abc stays as is.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The records of a CSV text: fields separated by ',', records by a line feed (a carriage return
// before it is dropped); a quoted field may hold anything, "" standing for one quote. False for a
// quote that is never closed or text right after a closing quote.
bool SplitCsv(const QString& text, std::vector<QStringList>* records)
{
    QStringList record;
    QString field;
    // wasQuoted marks a field that had quotes, so text after its closing quote is rejected. any
    // marks a record with content, so a final line feed adds no empty record while a blank line
    // still yields one empty field.
    bool quoted = false, wasQuoted = false, any = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != QLatin1Char('"')) {
                field += c;
            } else if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote may only open a field. For example, ab"c fails here.
            if (!field.isEmpty() || wasQuoted) return false;
            quoted = wasQuoted = any = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            wasQuoted = false;
            any = true;
        } else if (c == QLatin1Char('\n') ||
                   (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r')) ++i;
            record << field;
            records->push_back(record);
            record.clear();
            field.clear();
            wasQuoted = any = false;
        } else {
            if (wasQuoted) return false;
            field += c;
            any = true;
        }
    }
    if (quoted) return false;
    if (any) {
        record << field;
        records->push_back(record);
    }
    return true;
}

bool ReadInt(const QString& t, std::int32_t* out)
{
    // Accepts only ASCII digits with an optional leading minus, at most 12 characters. For
    // example, "+5" and " 5" fail, and "-" passes the loop but fails toInt.
    if (t.isEmpty() || t.size() > 12) return false;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() && t[i].unicode() < 128) && !(i == 0 && t[i] == QLatin1Char('-'))) return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) return false;
    *out = v;
    return true;
}

bool ReadReal(const QString& t, float* out)
{
    if (t.isEmpty() || t.size() > 32 || t[0].isSpace()) return false;
    const QByteArray latin = t.toLatin1();
    double v = 0;
    // The scanner must consume the whole text, so trailing characters such as "1.5x" reject the
    // value.
    if (platform::ScanDouble(latin.constData(), &v) != latin.size()) return false;
    // "nan" is what the program writes for a value it does not know (an unrated U); an infinity or
    // a number beyond the 32-bit range is no value the program writes: the journal is damaged
    // (beyond: what rounds to no 32-bit number, from the largest one plus half its last step on)
    constexpr double kBeyondFloat = 3.4028235677973366e38;
    if (std::isinf(v) || std::fabs(v) >= kBeyondFloat) return false;
    *out = float(v);
    return true;
}

enum class Kind { Int, Real, Text };
// Exactly one member pointer is set, the one matching kind. Writing uses this table's order, while
// reading accepts the keys in any order.
struct Field {
    const char* key;
    Kind kind;
    std::int32_t JournalRecord::*i;
    float JournalRecord::*r;
    QString JournalRecord::*t;
};
const Field kFields[] = {
    {"verificationType", Kind::Int, &JournalRecord::verificationType, nullptr, nullptr},
    {"isCalibration", Kind::Int, &JournalRecord::isCalibration, nullptr, nullptr},
    {"isPeriodic", Kind::Int, &JournalRecord::isPeriodic, nullptr, nullptr},
    {"decisionRule", Kind::Int, &JournalRecord::decisionRule, nullptr, nullptr},
    {"pointCount", Kind::Int, &JournalRecord::pointCount, nullptr, nullptr},
    {"permissibleError", Kind::Real, nullptr, &JournalRecord::permissibleError, nullptr},
    {"rangeLow", Kind::Real, nullptr, &JournalRecord::rangeLow, nullptr},
    {"rangeHigh", Kind::Real, nullptr, &JournalRecord::rangeHigh, nullptr},
    {"units", Kind::Text, nullptr, nullptr, &JournalRecord::units},
    {"signalLow", Kind::Real, nullptr, &JournalRecord::signalLow, nullptr},
    {"signalHigh", Kind::Real, nullptr, &JournalRecord::signalHigh, nullptr},
    {"signalUnits", Kind::Text, nullptr, nullptr, &JournalRecord::signalUnits},
};

// The 17 fields of a row in their order (a journal of version 1 has the first 13): a real, or an
// integer word.
struct RowField {
    // Exactly one pointer is set per entry, and writing and reading choose the real path when r is
    // non-null.
    float ResultRow::*r;
    std::int32_t ResultRow::*i;
};
/// The row fields every point has a number in (the others may be unknown, "nan").
bool MustBeFinite(int field)
{
    // These indexes are reference, measured, error, tolerance, both range ends, limit and
    // coverage. All of them are real fields, so reading them through r is valid.
    return field == 0 || field == 2 || field == 4 || field == 6 || field == 11 || field == 12 || field == 15 ||
           field == 16;
}

constexpr int kRowFieldsV1 = 13, kRowFieldCount = 17;
// The order here is the column order of each row line, and the first 13 entries are the whole row
// of a version-1 journal.
const RowField kRowFields[kRowFieldCount] = {
    {&ResultRow::reference, nullptr}, {&ResultRow::referenceSignal, nullptr},
    {&ResultRow::measured, nullptr},  {&ResultRow::measuredSignal, nullptr},
    {&ResultRow::error, nullptr},     {&ResultRow::errorSignal, nullptr},
    {&ResultRow::tolerance, nullptr}, {nullptr, &ResultRow::spare1},
    {nullptr, &ResultRow::pass},      {&ResultRow::uncertainty, nullptr},
    {nullptr, &ResultRow::method},    {&ResultRow::rangeLow, nullptr},
    {&ResultRow::rangeHigh, nullptr}, {nullptr, &ResultRow::kind},
    {nullptr, &ResultRow::rule},      {&ResultRow::limit, nullptr},
    {&ResultRow::coverage, nullptr},
};

} // namespace

// Copies the same fields that ApplyTo writes back. The two must stay in step with kFields, or the
// journal round trip loses a value.
std::unique_ptr<JournalRecord> JournalRecord::FromProtocol(const reports::ProtocolData& d)
{
    auto r = std::make_unique<JournalRecord>();
    r->verificationType = d.verificationType;
    r->isCalibration = d.isCalibration;
    r->isPeriodic = d.isPeriodic;
    r->decisionRule = d.decisionRule;
    r->pointCount = d.pointCount;
    r->permissibleError = d.device.permissibleError;
    r->rangeLow = d.device.rangeLow;
    r->rangeHigh = d.device.rangeHigh;
    r->units = platform::GetText(d.device.units);
    r->signalLow = d.device.signalLow;
    r->signalHigh = d.device.signalHigh;
    r->signalUnits = platform::GetText(d.device.signalUnits);
    return r;
}

void JournalRecord::ApplyTo(reports::ProtocolData& d) const
{
    d.verificationType = verificationType;
    d.isCalibration = isCalibration;
    d.isPeriodic = isPeriodic;
    d.decisionRule = decisionRule;
    d.pointCount = pointCount;
    d.device.permissibleError = permissibleError;
    d.device.rangeLow = rangeLow;
    d.device.rangeHigh = rangeHigh;
    platform::SetText(d.device.units, units);
    d.device.signalLow = signalLow;
    d.device.signalHigh = signalHigh;
    platform::SetText(d.device.signalUnits, signalUnits);
}

QByteArray JournalText(const ResultList& list, const reports::ProtocolData& data)
{
    const std::unique_ptr<JournalRecord> f = JournalRecord::FromProtocol(data);
    QString out;
    // A size estimate for up to 200 rows, to avoid repeated growth.
    out.reserve(64 * 16 + 200 * 13 * 12);
    out += QStringLiteral("version,%1\n").arg(kJournalVersion);
    for (const Field& k : kFields) {
        out += QLatin1String(k.key) + QLatin1Char(',');
        switch (k.kind) {
        case Kind::Int:
            out += QString::number((*f).*k.i);
            break;
        case Kind::Real:
            out += RealText((*f).*k.r);
            break;
        case Kind::Text:
            out += CsvField((*f).*k.t);
            break;
        }
        out += QLatin1Char('\n');
    }
    // The count is clamped to 0..kMaxRows. For example, -3 writes "rows,0" and no row lines.
    const int n = list.count < 0 ? 0 : list.count > kMaxRows ? kMaxRows : list.count;
    out += QStringLiteral("rows,%1\n").arg(n);
    for (int i = 0; i < n; ++i) {
        const ResultRow& row = list.rows[i];
        for (int k = 0; k < kRowFieldCount; ++k) {
            if (k) out += QLatin1Char(',');
            out += kRowFields[k].r ? RealText(row.*kRowFields[k].r) : QString::number(row.*kRowFields[k].i);
        }
        out += QLatin1Char('\n');
    }
    return platform::ToCp1251(out);
}

bool ParseJournal(const QByteArray& text, JournalRecord* record, QString* reason)
{
    // Every failure leaves a one-line reason when the caller asked for one.
    auto fail = [reason](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    std::vector<QStringList> lines;
    if (!SplitCsv(platform::FromCp1251(text), &lines))
        return fail(QStringLiteral("an unclosed or misplaced quote"));
    size_t at = 0;
    // The lambda reads at when it is called, so messages name the line currently being checked
    // (counting from 1).
    auto lineNo = [&] { return QStringLiteral("line %1").arg(at + 1); };
    if (lines.empty() || lines[0].size() != 2 || lines[0][0] != QStringLiteral("version"))
        return fail(QStringLiteral("no version line"));
    std::int32_t version = 0;
    // a journal of the version before (a crash just before an update) still reads
    if (!ReadInt(lines[0][1], &version) || (version != kJournalVersion && version != 1))
        return fail(QStringLiteral("version %1 is not %2").arg(lines[0][1]).arg(kJournalVersion));
    const int fields = version == 1 ? kRowFieldsV1 : kRowFieldCount;
    *record = JournalRecord();
    std::set<QString> seen;
    for (at = 1; at < lines.size(); ++at) {
        const QStringList& l = lines[at];
        if (l.size() != 2) return fail(lineNo() + QStringLiteral(": not a key and a value"));
        // Keyed lines end at the first "rows" line, and at stays on it for the count that follows.
        if (l[0] == QStringLiteral("rows")) break;
        const Field* field = nullptr;
        for (const Field& k : kFields)
            if (l[0] == QLatin1String(k.key)) field = &k;
        if (!field) return fail(lineNo() + QStringLiteral(": unknown key ") + l[0]);
        if (!seen.insert(l[0]).second)
            return fail(lineNo() + QStringLiteral(": ") + l[0] + QStringLiteral(" twice"));
        bool ok = true;
        switch (field->kind) {
        case Kind::Int:
            ok = ReadInt(l[1], &((*record).*field->i));
            break;
        case Kind::Real:
            ok = ReadReal(l[1], &((*record).*field->r));
            break;
        case Kind::Text:
            (*record).*field->t = l[1];
            break;
        }
        if (!ok) return fail(lineNo() + QStringLiteral(": ") + l[0] + QStringLiteral(" does not read"));
    }
    // Each key was accepted at most once, so this requires every one of the twelve keys to be
    // present.
    if (seen.size() != std::size(kFields)) return fail(QStringLiteral("a field is missing"));
    if (at >= lines.size()) return fail(QStringLiteral("no rows line"));
    std::int32_t n = 0;
    if (!ReadInt(lines[at][1], &n) || n < 0 || n > kMaxRows)
        return fail(lineNo() + QStringLiteral(": row count ") + lines[at][1]);
    // No line may follow the announced rows. For example, "rows,2" followed by three lines fails.
    if (lines.size() - at - 1 != size_t(n))
        return fail(QStringLiteral("%1 rows announced, %2 found").arg(n).arg(lines.size() - at - 1));
    for (std::int32_t i = 0; i < n; ++i) {
        ++at;
        const QStringList& l = lines[at];
        // A current row must have 17 fields and a version-1 row 13. The later fields of a
        // version-1 row are filled in below.
        if (l.size() != fields)
            return fail(lineNo() + QStringLiteral(": %1 fields, not %2").arg(l.size()).arg(fields));
        ResultRow& row = record->list.rows[i];
        for (int k = 0; k < fields; ++k) {
            const bool ok = kRowFields[k].r ? ReadReal(l[k], &(row.*kRowFields[k].r))
                                            : ReadInt(l[k], &(row.*kRowFields[k].i));
            if (!ok) return fail(lineNo() + QStringLiteral(": field %1 does not read").arg(k + 1));
            if (MustBeFinite(k) && !std::isfinite(row.*kRowFields[k].r))
                return fail(lineNo() + QStringLiteral(": field %1 is not a number").arg(k + 1));
        }
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const ResultRow& row = record->list.rows[i];
        // Accepts kind -1..2 and rule 0..1 only.
        if (row.kind < -1 || row.kind > 2 || row.rule < 0 || row.rule > 1)
            return fail(QStringLiteral("row %1: no kind or rule the program has").arg(i + 1));
    }
    if (version == 1) {
        // Rows of the version before carry no judgement: they take the record's kind and rule, the
        // tolerance as their limit, and U at k = 2 like every row now (a pressure or secondary U
        // was then a standard uncertainty). Under the guard band that wider U judges them anew.
        for (std::int32_t i = 0; i < n; ++i) {
            ResultRow& row = record->list.rows[i];
            // For example, a verificationType of 5 gives kind 2, and a guard-band record gives
            // rule 1 on every row.
            row.kind = std::clamp(record->verificationType, 0, 2);
            row.rule = record->decisionRule == int(DecisionRule::GuardBand) ? 1 : 0;
            row.limit = row.tolerance;
            // For example, an uncertainty of 0.05 at kind 0 becomes 0.1, while a kind-1 value is
            // kept. An unknown ("nan") value stays unknown and gets coverage 0.
            if (row.kind != 1 && std::isfinite(row.uncertainty)) row.uncertainty *= 2;
            row.coverage = std::isfinite(row.uncertainty) ? 2.0f : 0.0f;
            // Only passing rows are judged again, so a row that failed under the old rule stays
            // failed.
            if (row.rule == int(DecisionRule::GuardBand) && row.pass) {
                const float u = UncertaintyInErrorUnit(row.kind, row.uncertainty, row.rangeLow, row.rangeHigh);
                row.pass = Conforms(row.error, row.limit, u, DecisionRule::GuardBand) ? 1 : 0;
            }
        }
    }
    record->list.count = n;
    // hasData follows the row count, so a journal with zero rows reads as holding no data.
    record->list.hasData = n > 0 ? 1 : 0;
    return true;
}

bool ResultJournal::Exists() const
{
    return QFileInfo::exists(m_path);
}

bool ResultJournal::Write(const ResultList& list, const reports::ProtocolData& data, int* error) const
{
    return platform::WriteFileAtomically(m_path, JournalText(list, data), error);
}

ResultJournal::ReadResult ResultJournal::Read(JournalRecord* record, QString* reason) const
{
    QFile f(m_path);
    if (!f.exists()) return ReadResult::Missing;
    // a journal is about 10 KB at 200 rows; anything far larger is not one
    if (f.size() > 1024 * 1024) {
        if (reason) *reason = QStringLiteral("too large");
        return ReadResult::Bad;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (reason) *reason = f.errorString();
        return ReadResult::Bad;
    }
    // A file that exists but does not parse counts as Bad, with the parser's reason, just like one
    // that cannot be opened.
    return ParseJournal(f.readAll(), record, reason) ? ReadResult::Ok : ReadResult::Bad;
}

bool ResultJournal::MoveTo(const QString& target) const
{
    // With no journal there is nothing to move, and that counts as success.
    if (!Exists()) return true;
    // The target is removed first because QFile::rename does not replace an existing file.
    QFile::remove(target);
    return QFile::rename(m_path, target);
}

bool ResultJournal::Retire() const
{
    // Moves the journal to LastPath(), replacing any file there.
    return MoveTo(LastPath());
}

bool ResultJournal::SetAsideBad() const
{
    // Moves the journal to BadPath(), replacing any file there.
    return MoveTo(BadPath());
}

} // namespace verification
