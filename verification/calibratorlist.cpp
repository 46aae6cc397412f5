/*
 * Converts calibrator records to and from their kt.ini text, keeps the list of records with the
 * values that did not parse, and looks up reference thermometer errors for a point's uncertainty.
 * Read parses each "Transfer" value with ParseCalibratorValue into a heap record or, failing that,
 * into the unread list. Write clears the section's keys and renumbers them: records first, then
 * unread values. Save loads the existing file first so that its other sections survive the
 * rewrite. ThermometerError maps a temperature to a band of kBandTop and reads that band from the
 * type's row of kTypes; PointUncertainty passes the result on to the uncertainty budget.
 */
#include "verification/calibratorlist.h"

#include "platform/cnumber.h"
#include "platform/cp1251.h"
#include "platform/ini.h"
#include "base/numbers.h"

#include <QFileInfo>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <string>

namespace verification {
namespace {

const QString kSection = QString::fromUtf16(kCalibratorSection);

// The stored format; ParseCalibratorValue reads it as the C scan does.
constexpr const char kFormat[] = "%s {%f,%f}, {%f,%f}, {%f,%f}, {%f,%f}, {%f,%f}, %f";

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The C scan of kFormat over Windows-1251 bytes: a blank in the format takes any white space (none
// included), %s and %f skip white space first, every other character must match. Returns the
// number of fields stored.
int ScanRecord(const std::string& in, std::string* name, float (&numbers)[11])
{
    // p is the byte position in the input; stored counts fields read, name first, so the n-th
    // number lands at numbers[n-1].
    std::size_t p = 0;
    int stored = 0;
    for (const char* f = kFormat; *f; ++f) {
        // A format blank consumes zero or more white-space bytes, so "},{" and "},   {" both match
        // the format's "}, {".
        if (*f == ' ') {
            while (p < in.size() && IsCSpace(in[p]))
                ++p;
            continue;
        }
        if (*f != '%') {
            // A literal mismatch or the end of input stops the scan with the count so far; "X {1,2
            // {3,4}..." stops at the missing brace with 3 fields stored.
            if (p >= in.size() || in[p] != *f) return stored;
            ++p;
            continue;
        }
        ++f;
        while (p < in.size() && IsCSpace(in[p]))
            ++p;
        // Input that ends before a conversion counts as a failed field.
        if (p >= in.size()) return stored;
        if (*f == 's') {
            const std::size_t start = p;
            // The name runs to the first white space, so a name with a blank in it leaves its
            // second word to meet "{" and the scan stops after one field.
            while (p < in.size() && !IsCSpace(in[p]))
                ++p;
            *name = in.substr(start, p - start);
        } else {
            double v = 0;
            // ScanDouble reports the bytes it consumed; zero means no number starts here, which
            // ends the scan like a failed %f.
            const int used = platform::ScanDouble(in.c_str() + p, &v);
            if (used == 0) return stored;
            p += std::size_t(used);
            numbers[stored - 1] = float(v); // the format has eleven numbers after the name
        }
        ++stored;
    }
    return stored;
}

// Six decimals, as every stored number is written.
std::string Fixed6(float x)
{
    return platform::FormatFixed(double(x), 6);
}

// Reference thermometer types: name, grade, the error at each band, -1 where not rated.
struct ThermometerType {
    const char* name;
    int grade;
    // One entry per band of kBandTop, at the same index.
    float error[15];
};

// Upper bounds of the bands; the fourth band is exactly 0 °C, the third -50 < t < 0.
constexpr float kBandTop[15] = {-60, -50, 0, 0, 30, 50, 60, 150, 160, 200, 230, 250, 450, 500, 660};
// ThermometerError returns this band for t == 0 alone and skips it in the band search.
constexpr int kZeroBand = 3;

// clang-format off
constexpr ThermometerType kTypes[kThermometerTypeCount] = {
    {"РЕТАН-А", 2, {-1, -1, 0.02f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, -1, -1}},
    {"РЕТАН-А", 3, {-1, -1, 0.03f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, -1, -1}},
    {"РЕТАН-Б", 3, {-1, -1, 0.03f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.07f, -1}},
    {"РЕТАН-В", 3, {-1, -1, 0.03f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.07f, -1}},
    {"РЕТАН-Г", 2, {-1, -1, 0.02f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, -1, -1, -1, -1}},
    {"РЕТАН-Г", 3, {-1, -1, 0.03f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.04f, -1, -1, -1, -1}},
    {"РЕТАН-Д", 2, {-1, -1, 0.02f, 0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, -1, -1, -1, -1}},
    {"РЕТАН-Е", 3, {-1, -1, 0.03f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, 0.04f, 0.04f, -1, -1, -1}},
    {"РЕТАН-Ж", 3, {-1, -1, -1, 0.02f, 0.03f, 0.03f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.06f, 0.06f, 0.15f, 0.15f}},
    {"РЕТАН-И", 2, {0.03f, 0.03f, 0.02f, 0.01f, 0.01f, 0.01f, 0.02f, 0.02f, 0.02f, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-И", 3, {0.05f, 0.05f, 0.03f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.04f, 0.04f, -1, -1, -1, -1, -1}},
    {"РЕТАН-К", 3, {0.04f, 0.04f, 0.03f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, 0.03f, -1, -1, -1, -1, -1}},
    {"РЕТАН-Л", 2, {-1, -1, 0.02f, 0.01f, 0.01f, 0.01f, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-Л", 3, {-1, -1, 0.02f, 0.02f, 0.02f, 0.02f, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-М", 2, {-1, 0.02f, 0.02f, 0.01f, 0.02f, 0.02f, 0.02f, -1, -1, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-М", 3, {-1, -1, 0.02f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, -1, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-Н", 3, {-1, -1, 0.02f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, 0.03f, -1, -1, -1, -1, -1, -1}},
    {"РЕТАН-П", 3, {-1, -1, 0.02f, 0.02f, 0.02f, 0.02f, 0.03f, 0.03f, -1, -1, -1, -1, -1, -1, -1}},
};
// clang-format on

} // namespace

bool ParseCalibratorValue(const QString& value, sensors::TCalibratorRecord* out)
{
    const QString t = value.trimmed();
    // Short values are rejected before any encoding or scanning.
    if (t.size() <= 9) return false;
    std::string name;
    float n[11] = {};
    // Twelve fields means the name and all eleven numbers; the scan runs on Windows-1251 bytes, so
    // the name's length is checked in the bytes the record stores.
    if (ScanRecord(platform::ToCp1251String(t), &name, n) != 12) return false;
    if (name.size() > std::size_t(kMaxCalibratorName)) return false;
    // Any non-finite number rejects the whole value, so a parsed record never carries an infinity
    // or NaN.
    if (!std::all_of(std::begin(n), std::end(n), [](float x) { return std::isfinite(x); })) return false;
    // A null out makes the call a pure check of the value.
    if (!out) return true;
    *out = sensors::TCalibratorRecord();
    // The name has already been checked to fit in 59 bytes plus the terminator.
    platform::CopyBounded(out->name, int(sizeof out->name), name.c_str());
    // Field order follows the stored format: range, error limit, instability, vertical gradient,
    // horizontal gradient, last digit.
    out->rangeMin = n[0];
    out->rangeMax = n[1];
    out->errorLimitA = n[2];
    out->errorLimitB = n[3];
    out->instabilityA = n[4];
    out->instabilityB = n[5];
    out->verticalGradientA = n[6];
    out->verticalGradientB = n[7];
    out->horizontalGradientA = n[8];
    out->horizontalGradientB = n[9];
    out->lastDigit = n[10];
    return true;
}

QString FormatCalibratorValue(const sensors::TCalibratorRecord& r)
{
    // Each pair renders as "{a,b}, ", so the last number follows the fifth pair directly; rangeMin
    // 0 and rangeMax 100 give "{0.000000,100.000000}, ".
    auto pair = [](float a, float b) { return "{" + Fixed6(a) + "," + Fixed6(b) + "}, "; };
    const std::string numbers = " " + pair(r.rangeMin, r.rangeMax) + pair(r.errorLimitA, r.errorLimitB) +
                                pair(r.instabilityA, r.instabilityB) +
                                pair(r.verticalGradientA, r.verticalGradientB) +
                                pair(r.horizontalGradientA, r.horizontalGradientB) + Fixed6(r.lastDigit);
    // The numbers are plain ASCII, so Latin-1 decoding keeps them as they are.
    return CalibratorName(r) + QString::fromLatin1(numbers.c_str());
}

QString CalibratorName(const sensors::TCalibratorRecord& r)
{
    return platform::GetText(r.name);
}

void TCalibratorList::Load(const QString& path)
{
    platform::IniFile ini;
    // Load's result is not checked here; whatever the INI object holds after a failed load is what
    // Read parses.
    ini.Load(path);
    Read(ini);
}

void TCalibratorList::Read(const platform::IniFile& ini)
{
    // Everything from a previous read is dropped, so a second Read replaces the list rather than
    // merging into it.
    m_records.clear();
    m_unread.clear();
    m_modified = false;
    // Records and unread values each keep the INI's key order, but after Write all records come
    // before all unread values.
    for (const QString& key : ini.Keys(kSection)) {
        const QString value = ini.Value(kSection, key);
        sensors::TCalibratorRecord r;
        // A value that fails to parse is kept as read, untrimmed, for Write to store unchanged.
        if (ParseCalibratorValue(value, &r))
            Append(r);
        else
            m_unread << value;
    }
}

void TCalibratorList::Write(platform::IniFile& ini) const
{
    // the section keeps its place in the file; only its keys are new
    for (const QString& key : ini.Keys(kSection))
        ini.RemoveKey(kSection, key);
    // Numbering is shared: two records and one unread value give dev_0, dev_1, then dev_2 for the
    // unread text.
    int n = 0;
    auto put = [&](const QString& value) {
        ini.SetValue(kSection, QStringLiteral("dev_") + QString::number(n++), value);
    };
    for (const auto& r : m_records)
        put(FormatCalibratorValue(*r));
    for (const QString& v : m_unread)
        put(v);
}

bool TCalibratorList::Save(const QString& path, int* error)
{
    platform::IniFile ini;
    // a file that is there but cannot be read is not replaced by the list alone
    if (!ini.Load(path) && QFileInfo::exists(path)) {
        if (error) *error = QFileInfo(path).isDir() ? EISDIR : EACCES; // there, but not readable
        return false;
    }
    Write(ini);
    // On failure m_modified stays as it was, so a modified list still counts as unsaved.
    if (!ini.Save(path, error)) return false;
    m_modified = false;
    return true;
}

sensors::TCalibratorRecord* TCalibratorList::At(int index) const
{
    // An index outside 0..Count()-1 gives null.
    return index >= 0 && index < Count() ? m_records[std::size_t(index)].get() : nullptr;
}

int TCalibratorList::IndexOf(const sensors::TCalibratorRecord* r) const
{
    // Search is by address; a different record with equal contents is not found.
    for (int i = 0; i < Count(); ++i)
        if (m_records[std::size_t(i)].get() == r) return i;
    return -1;
}

sensors::TCalibratorRecord* TCalibratorList::Append(const sensors::TCalibratorRecord& r)
{
    // Each record sits in its own heap block, so growing the vector moves only the owning
    // pointers, never the records.
    m_records.push_back(std::make_unique<sensors::TCalibratorRecord>(r));
    return m_records.back().get();
}

bool TCalibratorList::Remove(const sensors::TCalibratorRecord* r)
{
    const int i = IndexOf(r);
    if (i < 0) return false;
    // Erasing the owner frees the record; pointers to it are no longer valid.
    m_records.erase(m_records.begin() + i);
    return true;
}

QString ThermometerLabel(int type)
{
    if (type < 0 || type >= kThermometerTypeCount) return {};
    // For type 0 the label is the row's name followed by " (разр. 2)".
    return QString::fromUtf8(kTypes[type].name) + QStringLiteral(" (разр. ") +
           QString::number(kTypes[type].grade) + QLatin1Char(')');
}

float ThermometerError(int type, float t)
{
    // The negated comparison also rejects NaN, which fails both comparisons.
    if (type < 0 || type >= kThermometerTypeCount || !(t >= -200.0f && t <= 660.0f)) return -1;
    const float* e = kTypes[type].error;
    if (t == 0.0f) return e[kZeroBand];
    // t = 25 passes bands 0–2 (tops −60, −50, 0), skips band 3 and stops at band 4 (top 30); t =
    // −50 stops at band 1, t = −0.5 at band 2. A −1 in the row comes back as "not rated".
    for (int band = 0; band < 15; ++band) {
        if (band == kZeroBand) continue;
        if (kBandTop[band] >= t) return e[band];
    }
    return -1;
}

float ReferenceThermometerError(bool byType, int type, float typedError, float t)
{
    // A NaN typed error counts as zero, so a blank entry adds no reference term.
    if (!byType) return std::isnan(typedError) ? 0.0f : typedError;
    const float e = ThermometerError(type, t);
    // Every −1 from the table, whether for type, range or band, becomes the missing value.
    return e < 0 ? sensors::MissingValue() : e;
}

float PointUncertainty(const measure::TStatistics& ref, const measure::TStatistics& meas,
                       const sensors::TCalibratorRecord* calibrator, bool byType, int type, float typedError)
{
    // The error is looked up at the point's last measured value, not at the reference's.
    const float refError = ReferenceThermometerError(byType, type, typedError, meas.last);
    // With a by-type error that is NaN, no uncertainty is computed.
    if (byType && std::isnan(refError)) return sensors::MissingValue();
    return sensors::UncertaintyTemperature(meas, ref, calibrator, refError);
}

} // namespace verification
