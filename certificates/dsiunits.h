// The program's unit texts in D-SI, the unit notation of digital calibration certificates.
//
// An SI unit (or one the SI accepts, °C and %) is written as D-SI spells it ("\kilo\pascal"). A
// pressure unit outside the SI (kgf/cm², mm Hg, bar, psi, at) is written with D-SI's mark for a
// unit outside the SI ("|mmHg"), and a value in it goes beside its value in kilopascals (si:hybrid).
#pragma once

#include <QString>

namespace certificates {

struct DsiUnit {
    QString unit;            ///< the D-SI text; empty when the unit is not known here
    bool si = true;          ///< false: a unit outside the SI, written beside kilopascals
    double toKiloPascal = 0; ///< outside the SI: kilopascals per unit
};

/// The D-SI form of a unit as the program shows it ("кПа", "°C", "мА", "кгс/см2", "мм.рт.ст." ...;
/// blanks around it do not count). An unknown text gives an empty unit.
DsiUnit DsiUnitOf(const QString& unitText);

/// The D-SI text of kilopascals.
QString KiloPascal();

} // namespace certificates
