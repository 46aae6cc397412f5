// The uncertainty budget of a verified point after the GUM (JCGM 100:2008), built from the inputs
// the calibrator's documented budgets take (sensors/uncertainty.h): the statistics windows of the
// run, the reference's class or error limit, the calibrator's own error for the signal, the
// temperature calibrator's characteristics and the reference thermometer's error.
//
//  - type A terms: the sample deviation s of a window over √n, ν = n − 1 (n the readings it holds);
//  - type B terms: a limit a with its distribution (rectangular: a / √3; a resolution δ: δ / (2·√3);
//    a standard uncertainty as given: divisor 1), ν = ∞;
//  - u_i = |c_i|·x_i / d_i, u_c = √Σ u_i², ν_eff = u_c⁴ / Σ(u_i⁴ / ν_i) (Welch–Satterthwaite; a
//    term with u_i = 0 or ν_i = ∞ adds nothing), k = the two-sided Student's t quantile for
//    P = 95.45 % at ν_eff truncated to an integer (JCGM 100 G.4.1, note 1), U = k·u_c.
//
// Every value is in the unit of the readings (the sensor's physical unit, °C for a temperature
// sensor), as the documented budgets give U. Arithmetic in double; the row takes U and k as floats.
#pragma once

#include "base/statistics.h"
#include "sensors/uncertainty.h"
#include "verification/results.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace verification {

/// The coverage probability of a GUM expanded uncertainty.
inline constexpr double kGumProbability = 0.9545;
inline constexpr double kInfiniteDof = std::numeric_limits<double>::infinity();

enum class TermType { A, B };
enum class Distribution {
    Normal,      ///< type A (Student's t with ν = n − 1), or a standard uncertainty as given
    Rectangular, ///< a limit ±a: divisor √3
    Resolution,  ///< a digit δ, rectangular over ±δ/2: divisor 2·√3
};

struct BudgetTerm {
    QString name;     ///< what the term is, in Russian (a phrase: the budget table shows it through Tr)
    double value = 0; ///< s (type A), the limit a or the digit δ (type B)
    TermType type = TermType::B;
    Distribution distribution = Distribution::Rectangular;
    double divisor = 1;        ///< √n, √3, 2·√3 or 1
    double sensitivity = 1;    ///< c: ∂(error) / ∂(input)
    double u = 0;              ///< |c|·value / divisor
    double dof = kInfiniteDof; ///< ν
};

struct Budget {
    std::vector<BudgetTerm> terms;
    double combined = std::numeric_limits<double>::quiet_NaN();     ///< u_c
    double effectiveDof = std::numeric_limits<double>::quiet_NaN(); ///< ν_eff (∞ when every term is type B)
    double coverage = std::numeric_limits<double>::quiet_NaN();     ///< k
    double expanded = std::numeric_limits<double>::quiet_NaN();     ///< U = k·u_c
    /// U is known: every term has a finite value.
    bool Complete() const { return std::isfinite(expanded); }
};

/// The two-sided quantile of Student's t with `dof` degrees of freedom: t with P(|T| ≤ t) = p.
/// `dof` ∞ (or above 1e7) gives the normal quantile. NaN for p outside (0, 1) or dof not above 0.
double StudentQuantile(double p, double dof);
/// k for an effective number of degrees of freedom: StudentQuantile(p, ν) with ν truncated to an
/// integer (at least 1); ∞ gives the normal quantile. NaN for NaN.
double CoverageFactor(double effectiveDof, double p = kGumProbability);
/// ν_eff of terms by Welch–Satterthwaite (∞ when no term has a finite ν and u > 0; NaN when a u
/// is not finite).
double EffectiveDof(const std::vector<BudgetTerm>& terms);

/// A type A term of a statistics window (the window's sample deviation over √n, ν = n − 1).
BudgetTerm TypeATerm(const QString& name, const measure::TStatistics& window, double sensitivity = 1);
/// A type B term: a limit or digit `value` with its distribution, ν = ∞.
BudgetTerm TypeBTerm(const QString& name, double value, Distribution distribution, double sensitivity = 1);
/// u_c, ν_eff, k and U of the terms (NaN when a term's value is not finite).
void CompleteBudget(Budget& b);

/// A pressure sensor's point: the two windows (the reference's in the sensor's unit), the pressure
/// reference's class index (0 "А0", 1 "А", 2 "B", 3 "C"; its limit is that share of the reference's
/// largest reading) and the calibrator's own error for the sensor's signal, in the sensor's unit.
Budget PressureBudget(const measure::TStatistics& ref, const measure::TStatistics& meas, int standardClass,
                      float ownError);
/// A temperature sensor's point: the two windows, the temperature calibrator used (nullptr: none;
/// its characteristics at the last measured value) and the reference thermometer's error limit at
/// that temperature (NaN when its type is not rated there: U unknown).
Budget TemperatureBudget(const measure::TStatistics& meas, const measure::TStatistics& ref,
                         const sensors::TCalibratorRecord* calibrator, float referenceError);
/// A secondary instrument's point: the measured window, the calibrator's own error for the
/// emulated signal and the error of the current reading, both in the instrument's physical unit.
Budget SecondaryBudget(const measure::TStatistics& meas, float ownError, float currentError);

/// "документированный бюджет калибратора" (a phrase: shown through Tr) or "GUM (JCGM 100:2008)".
QString UncertaintyMethodName(UncertaintyMethod method);
/// "k = 2" or "k = 2.87": a coverage factor as the pages and protocols print it (two decimals; a
/// whole number without them).
QString CoverageText(float k);

/// The budgets of the points this program added to the results: a row carries the key of its
/// budget in its spare word (`spare1`), so the 68-byte row keeps its layout. A row whose key is not
/// kept here (an archive record, a list restored from the journal, a row of another program) has
/// none, nor has a row whose U, k or method differ from what was kept with its key.
class BudgetKeeper {
public:
    /// The one keeper of the program.
    static BudgetKeeper& Instance();
    /// Keeps `budget` for `row`: gives the row a new key (in `spare1`) and remembers its U, k and
    /// method with the budget.
    void Keep(ResultRow& row, const Budget& budget);
    /// The budget kept for `row`, or nullptr.
    const Budget* Find(const ResultRow& row) const;
    /// Forgets every budget (tests).
    void Clear();

private:
    struct Kept {
        Budget budget;
        float uncertainty;
        float coverage;
        std::int32_t method;
    };
    std::unordered_map<std::int32_t, Kept> m_kept;
};

} // namespace verification
