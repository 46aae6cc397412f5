/*
 * Classifies 32-bit floats by their IEEE 754 bit fields, formats doubles as fixed-point text with
 * '.' as the decimal separator, and reads numbers back from text. Formatting goes through
 * platform::FormatFixed. Parsing goes through ScanFloat and platform::ScanDouble. ReadNumber,
 * ReadNumberOr0, TextValue, TextHasNumber and CheckRangeText all build on ScanFloat and differ
 * only in how they treat empty text and the missing-value text. CountText chooses a noun form by
 * the interface language before translating it.
 */
#include "base/numbers.h"

#include "platform/cnumber.h"
#include "platform/language.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace sensors {
namespace {

// In a binary32, the exponent occupies bits 23–30 and the fraction bits 0–22.
constexpr std::uint32_t kExpMask = 0x7F800000u;
constexpr std::uint32_t kFracMask = 0x007FFFFFu;

// bit_cast reads the float's representation without the undefined behaviour of pointer punning.
std::uint32_t Bits(float x) { return std::bit_cast<std::uint32_t>(x); }

std::string Fixed(double x, int decimals) { return platform::FormatFixed(x, decimals); }

} // namespace

// Negating sets the sign bit; IsMissing ignores the sign, so a NaN of either sign counts as
// missing.
float MissingValue() { return -std::numeric_limits<float>::quiet_NaN(); }

bool IsFinite(float x) { return (Bits(x) & kExpMask) != kExpMask; }
bool IsInfinite(float x) { return (Bits(x) & kExpMask) == kExpMask && (Bits(x) & kFracMask) == 0; }
bool IsMissing(float x) { return (Bits(x) & kExpMask) == kExpMask && (Bits(x) & kFracMask) != 0; }

QString FixedText(double x, int decimals)
{
    if (!std::isfinite(x)) return QString::fromUtf16(kMissingText);
    // Out-of-range values such as -1 or 9 print six decimals.
    const int n = decimals >= 0 && decimals <= 6 ? decimals : 6; // "%f" prints six decimals
    return QString::fromStdString(Fixed(x, n));
}

QString CompactText(double x)
{
    if (!std::isfinite(x)) return QString::fromUtf16(kMissingText);
    // 1234.56789 formats as "1234.56789" (10 characters) and is cut to "1234.5678".
    std::string s = Fixed(x, 5).substr(0, 9);
    // Zeros are stripped only while a '.' survives the cut: 100000000.0 formats as
    // "100000000.00000", cuts to "100000000" and must keep its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // Example: -0.000001 formats as "-0.00000", which is stripped to "-0" and then becomes "0".
    if (s == "-0") s.assign(1, '0'); // not `= "0"`: GCC 12 reports a false overlap there under ASan
    return QString::fromStdString(s);
}

QString CommaText(QStringView text)
{
    QString out = text.toString();
    out.replace(u'.', u',');
    return out;
}

int ScanFloat(QStringView text, double* value)
{
    qsizetype i = 0;
    // The count i of skipped blanks is added to the result, so the return value is an offset into
    // the original text.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                               text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    // Only ASCII can form a number: take the run of plausible characters as Latin-1.
    std::string chunk;
    // Only ASCII is copied, one byte per character, so ScanDouble's byte count maps directly onto
    // character positions; the run is capped at 350 characters.
    for (qsizetype j = i; j < text.size() && j - i < 350; ++j) {
        const char16_t c = text[j].unicode();
        if (c >= 0x80) break;
        chunk.push_back(char(c));
    }
    double v = 0;
    const int used = platform::ScanDouble(chunk.c_str(), &v);
    if (used == 0) return 0;
    if (value) *value = v;
    // Example: "  1.5x" gives i = 2 and used = 3, so the function returns 5.
    return int(i + used);
}

int ReadNumber(QStringView text, float* value)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty() || t == QStringView(kMissingText)) return -1;
    double v = 0;
    // Only a number at the start is required: "12abc" reads as 12.
    if (ScanFloat(t, &v) == 0) return -1;
    if (value) *value = float(v);
    return 0;
}

float ReadNumberOr0(QStringView text)
{
    float v = 0;
    return ReadNumber(text, &v) == 0 ? v : 0.0f;
}

float TextValue(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return 0;
    double v = 0;
    return ScanFloat(t, &v) > 0 ? float(v) : 0.0f;
}

bool TextHasNumber(QStringView text)
{
    float v;
    return ReadNumber(text, &v) == 0;
}

int CheckRangeText(QStringView text, float max, float min)
{
    float v = 0;
    if (ReadNumber(text, &v) != 0) return -1;
    // Both bounds are accepted. Note that max comes before min in the arguments.
    if (v < min) return -2;
    if (v > max) return -3;
    return 0;
}

QString CountText(long long n, const char* one, const char* few, const char* many)
{
    // The magnitude is computed in unsigned arithmetic, so negating LLONG_MIN cannot overflow; the
    // printed text still uses the signed n.
    const unsigned long long a = n < 0 ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    const char* form = many;
    if (platform::LanguageCode() == platform::kRussian) {
        const unsigned long long last = a % 10, lastTwo = a % 100;
        // Examples: 21 → one; 11 → many; 24 → few; 13 → many, because 13 falls in the 12–14
        // exclusion.
        if (last == 1 && lastTwo != 11) form = one;
        else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) form = few;
    } else if (a == 1) {
        form = one;
    }
    return QString::number(n) + QLatin1Char(' ') + platform::Tr(QString::fromUtf8(form));
}

} // namespace sensors
