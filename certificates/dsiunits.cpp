#include "certificates/dsiunits.h"

#include "link/registers.h"

namespace certificates {
namespace {

struct SiRow {
    const char16_t* text;
    const char* unit;
};

// The units of the readings, signals and conditions that are SI units or accepted beside them.
constexpr SiRow kSi[] = {
    {u"°C", "\\degreecelsius"}, {u"°С", "\\degreecelsius"}, // Latin and Cyrillic C
    {u"МПа", "\\mega\\pascal"}, {u"кПа", "\\kilo\\pascal"}, {u"Па", "\\pascal"},
    {u"MPa", "\\mega\\pascal"}, {u"kPa", "\\kilo\\pascal"}, {u"Pa", "\\pascal"},
    {u"мА", "\\milli\\ampere"}, {u"mA", "\\milli\\ampere"}, {u"мВ", "\\milli\\volt"},
    {u"mV", "\\milli\\volt"},   {u"В", "\\volt"},           {u"V", "\\volt"},
    {u"Ом", "\\ohm"},           {u"Ohm", "\\ohm"},          {u"%", "\\percent"},
};

struct OtherRow {
    const char16_t* text;
    const char* unit;
    int table; ///< the row of the reference unit table that holds its factor
};

// Pressure units outside the SI, with the factor of the reference unit table (link/registers.h).
// "атм" there is the technical atmosphere (98.0665 kPa, one kgf/cm²).
constexpr OtherRow kOther[] = {
    {u"кгс/м2", "|kgf\\metre\\tothe{-2}", 4},
    {u"кгс/см2", "|kgf\\centi\\metre\\tothe{-2}", 5},
    {u"мм.рт.ст.", "|mmHg", 6},
    {u"мм рт.ст.", "|mmHg", 6},
    {u"бар", "|bar", 7},
    {u"bar", "|bar", 7},
    {u"psi", "|psi", 8},
    {u"атм", "|at", 9},
};

} // namespace

DsiUnit DsiUnitOf(const QString& unitText)
{
    const QString t = unitText.trimmed();
    for (const SiRow& r : kSi)
        if (t == QStringView(r.text)) return {QString::fromLatin1(r.unit), true, 0};
    for (const OtherRow& r : kOther)
        if (t == QStringView(r.text))
            return {QString::fromLatin1(r.unit), false,
                    double(devlink::kExtDeviceUnits[r.table].factorToKPa)};
    return {};
}

QString KiloPascal()
{
    return QStringLiteral("\\kilo\\pascal");
}

} // namespace certificates
