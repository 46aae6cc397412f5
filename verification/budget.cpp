/*
 * Builds GUM uncertainty budgets for a verified point. Each kind's builder (pressure, temperature,
 * secondary) collects type A terms from statistics windows and type B terms from limits, then
 * calls CompleteBudget, which fills u_c, then ν_eff, then k from ν_eff, then U = k·u_c. k comes
 * from a Student quantile found by bisecting the two-sided tail, which is computed through the
 * regularized incomplete beta function. BudgetKeeper is a process-wide map from random keys,
 * stored in a row's spare1, to budgets; it returns a budget only while the row's U, k and method
 * still match what was kept.
 */
#include "verification/budget.h"

#include "platform/cnumber.h"
#include "platform/language.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace verification {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A term's name: kept in Russian with the budget, shown through Tr() by the budget window.
QString Name(const char* phrase)
{
    // The phrase is stored untranslated, so the budget keeps the source text and translation
    // happens only when it is shown.
    return QString::fromUtf8(phrase);
}

const double kSqrt3 = std::sqrt(3.0);

// The continued fraction of the incomplete beta function (modified Lentz).
double BetaFraction(double a, double b, double x)
{
    // The loop stops after 500 rounds at most, or once a step changes h by less than 1e-16; kTiny
    // replaces any denominator near zero so no division by zero can occur.
    constexpr int kIterations = 500;
    constexpr double kEps = 1e-16, kTiny = 1e-300;
    const double qab = a + b, qap = a + 1, qam = a - 1;
    double c = 1, d = 1 - qab * x / qap;
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m <= kIterations; ++m) {
        const int m2 = 2 * m;
        // This is the even-step coefficient m(b − m)x / ((a + 2m − 1)(a + 2m)); the one at 176 is
        // the odd step.
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = 1 + aa / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1) < kEps) break;
    }
    return h;
}

// The regularized incomplete beta function I_x(a, b).
double IncompleteBeta(double a, double b, double x)
{
    // Arguments outside (0, 1) are clamped to the function's end values, so the logarithms below
    // never see 0.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // x^a·(1 − x)^b / B(a, b) is computed in logarithms, so large a or b cannot overflow the gamma
    // functions.
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges quickly below (a + 1)/(a + b + 2); above it, the symmetry I_x(a, b) =
    // 1 − I_{1−x}(b, a) is used instead.
    if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
    return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// The smallest t ≥ 0 with tail(t) ≤ q, for a tail falling from 1 at t = 0, by bisection.
template <typename Tail> double Invert(Tail tail, double q)
{
    double low = 0, high = 1;
    // Doubling finds an upper bound with tail(high) ≤ q, capped at 1e12 for a tail that never
    // falls that far.
    while (tail(high) > q && high < 1e12)
        high *= 2;
    // Bisection stops after 200 halvings or once the bracket is narrower than 1e-13 of its upper
    // end.
    for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
        const double mid = (low + high) / 2;
        (tail(mid) > q ? low : high) = mid;
    }
    return (low + high) / 2;
}

} // namespace

double StudentQuantile(double p, double dof)
{
    // The negated comparisons also reject NaN for either argument.
    if (!(p > 0 && p < 1) || !(dof > 0)) return kNaN;
    // P(|T| ≤ t) = p is the same as a two-sided tail of q = 1 − p; for p 0.9545, q is 0.0455.
    const double q = 1 - p; // P(|T| > t)
    if (!std::isfinite(dof) || dof > 1e7)
        return Invert([](double z) { return std::erfc(z / std::sqrt(2.0)); }, q);
    // P(|T| > t) = I_{ν/(ν+t²)}(ν/2, 1/2); this equals 1 at t = 0 and falls as t grows, as Invert
    // requires.
    return Invert([dof](double t) { return IncompleteBeta(dof / 2, 0.5, dof / (dof + t * t)); }, q);
}

double CoverageFactor(double effectiveDof, double p)
{
    if (std::isnan(effectiveDof)) return kNaN;
    // An infinite ν uses the normal quantile. A finite ν is truncated, so 8.7 becomes 8, and ν
    // below 1, such as 0.4, is raised to 1.
    if (!std::isfinite(effectiveDof)) return StudentQuantile(p, kInfiniteDof);
    // (a ν_eff that is a whole number in exact arithmetic may come out a hair below it)
    return StudentQuantile(p, std::max(1.0, std::floor(effectiveDof * (1 + 1e-9))));
}

double EffectiveDof(const std::vector<BudgetTerm>& terms)
{
    double sum = 0, denominator = 0;
    for (const BudgetTerm& t : terms) {
        // A single non-finite u makes ν_eff NaN.
        if (!std::isfinite(t.u)) return kNaN;
        const double u2 = t.u * t.u;
        sum += u2;
        // A term with u = 0 or infinite ν adds to u_c² but not to the denominator; a finite ν of 0
        // or less gives NaN.
        if (t.u > 0 && std::isfinite(t.dof)) {
            if (!(t.dof > 0)) return kNaN;
            denominator += u2 * u2 / t.dof;
        }
    }
    // If no term contributes to the denominator, ν_eff is infinite. Example: u 1 with ν 4 plus u 1
    // with ν ∞ gives sum 2 and denominator 0.25, so ν_eff = 4 / 0.25 = 16.
    if (!(denominator > 0)) return kInfiniteDof;
    return sum * sum / denominator;
}

BudgetTerm TypeATerm(const QString& name, const measure::TStatistics& window, double sensitivity)
{
    // A window size outside (0, kWindowCapacity) falls back to kDefaultWindow; clamping the count
    // means readings beyond the window are not counted.
    const int size = window.windowSize > 0 && window.windowSize < measure::kWindowCapacity
                         ? window.windowSize
                         : measure::kDefaultWindow;
    const int n = std::clamp<int>(window.count, 0, size);
    BudgetTerm t;
    t.name = name;
    t.type = TermType::A;
    t.distribution = Distribution::Normal;
    // A deviation needs at least two readings; with fewer, the value and u are 0, so EffectiveDof
    // skips the term even though its ν is 0.
    t.value = n >= 2 ? double(window.sampleDeviation) : 0.0;
    // A divisor of 1 for an empty window avoids dividing by √0.
    t.divisor = n >= 1 ? std::sqrt(double(n)) : 1.0;
    t.sensitivity = sensitivity;
    t.u = std::fabs(sensitivity) * t.value / t.divisor;
    t.dof = std::max(n - 1, 0);
    return t;
}

BudgetTerm TypeBTerm(const QString& name, double value, Distribution distribution, double sensitivity)
{
    BudgetTerm t;
    t.name = name;
    t.type = TermType::B;
    t.distribution = distribution;
    // The sign of a limit is dropped, so −0.3 and 0.3 give the same term; rectangular 0.3 gives u
    // = 0.3/√3 ≈ 0.173.
    t.value = std::fabs(value);
    t.divisor = distribution == Distribution::Rectangular  ? kSqrt3
                : distribution == Distribution::Resolution ? 2 * kSqrt3
                                                           : 1.0;
    t.sensitivity = sensitivity;
    t.u = std::fabs(sensitivity) * t.value / t.divisor;
    t.dof = kInfiniteDof;
    return t;
}

void CompleteBudget(Budget& b)
{
    // Every term is scanned; a NaN would poison the sum, but the branch below returns before the
    // sum is used.
    double sum = 0;
    bool known = true;
    for (const BudgetTerm& t : b.terms) {
        known = known && std::isfinite(t.u);
        sum += t.u * t.u;
    }
    if (!known) {
        // All four results become NaN, so Complete() reports U as unknown.
        b.combined = b.effectiveDof = b.coverage = b.expanded = kNaN;
        return;
    }
    b.combined = std::sqrt(sum);
    b.effectiveDof = EffectiveDof(b.terms);
    b.coverage = CoverageFactor(b.effectiveDof);
    b.expanded = b.coverage * b.combined;
}

Budget PressureBudget(const measure::TStatistics& ref, const measure::TStatistics& meas, int standardClass,
                      float ownError)
{
    // the class of a pressure reference is its error limit as a share of the reading
    const double share = standardClass == 0 ? 0.0001 : standardClass == 1 ? 0.00025 : 0.0005;
    // The reading is the larger absolute extreme of the reference window; class 1 at 10 gives a
    // limit of 0.0025 and u ≈ 0.00144.
    const double reading = std::max(std::fabs(double(ref.minimum)), std::fabs(double(ref.maximum)));
    Budget b;
    b.terms.push_back(TypeATerm(Name(platform::Phrase("Показания датчика (СКО среднего)")), meas));
    // The reference terms carry sensitivity −1, but u takes |c|, so the sign does not change u_c.
    b.terms.push_back(TypeATerm(Name(platform::Phrase("Показания эталона (СКО среднего)")), ref, -1));
    b.terms.push_back(TypeBTerm(Name(platform::Phrase("Класс эталона давления")), share * reading,
                                Distribution::Rectangular, -1));
    b.terms.push_back(TypeBTerm(Name(platform::Phrase("Погрешность калибратора (измерение сигнала)")),
                                ownError, Distribution::Rectangular));
    CompleteBudget(b);
    return b;
}

Budget TemperatureBudget(const measure::TStatistics& meas, const measure::TStatistics& ref,
                         const sensors::TCalibratorRecord* cal, float referenceError)
{
    const double t = meas.last;
    // Each calibrator characteristic is a + b·t at the last measured value; a 0.02, b 0.0001 and t
    // 100 give 0.03.
    const auto lin = [t](float a, float b) { return double(a) + double(b) * t; };
    Budget b;
    b.terms.push_back(TypeATerm(Name(platform::Phrase("Показания датчика (СКО среднего)")), meas));
    b.terms.push_back(
        TypeATerm(Name(platform::Phrase("Показания эталонного термометра (СКО среднего)")), ref, -1));
    // Without a calibrator, only the window terms and the two reference thermometer terms remain.
    if (cal) {
        b.terms.push_back(TypeBTerm(Name(platform::Phrase("Нестабильность калибратора температуры")),
                                    lin(cal->instabilityA, cal->instabilityB), Distribution::Rectangular));
        b.terms.push_back(TypeBTerm(Name(platform::Phrase("Погрешность калибратора температуры")),
                                    lin(cal->errorLimitA, cal->errorLimitB), Distribution::Rectangular));
        b.terms.push_back(TypeBTerm(Name(platform::Phrase("Разрешение калибратора температуры")),
                                    cal->lastDigit, Distribution::Resolution));
        b.terms.push_back(TypeBTerm(Name(platform::Phrase("Вертикальный градиент")),
                                    lin(cal->verticalGradientA, cal->verticalGradientB),
                                    Distribution::Rectangular));
        b.terms.push_back(TypeBTerm(Name(platform::Phrase("Горизонтальный градиент")),
                                    lin(cal->horizontalGradientA, cal->horizontalGradientB),
                                    Distribution::Rectangular));
    }
    // A NaN referenceError makes this u NaN, and CompleteBudget then leaves U unknown.
    b.terms.push_back(TypeBTerm(Name(platform::Phrase("Погрешность эталонного термометра")), referenceError,
                                Distribution::Rectangular, -1));
    // the reference channel's fixed share of the documented budget, a standard uncertainty there
    b.terms.push_back(
        TypeBTerm(Name(platform::Phrase("Канал эталонного термометра")), 0.03, Distribution::Normal, -1));
    CompleteBudget(b);
    return b;
}

Budget SecondaryBudget(const measure::TStatistics& meas, float ownError, float currentError)
{
    Budget b;
    b.terms.push_back(TypeATerm(Name(platform::Phrase("Показания прибора (СКО среднего)")), meas));
    b.terms.push_back(TypeBTerm(Name(platform::Phrase("Погрешность калибратора (воспроизведение сигнала)")),
                                ownError, Distribution::Rectangular, -1));
    b.terms.push_back(TypeBTerm(Name(platform::Phrase("Погрешность измерения выходного тока")), currentError,
                                Distribution::Rectangular));
    CompleteBudget(b);
    return b;
}

QString UncertaintyMethodName(UncertaintyMethod method)
{
    return method == UncertaintyMethod::Gum
               ? QStringLiteral("GUM (JCGM 100:2008)")
               : QString::fromUtf8(platform::Phrase("документированный бюджет калибратора"));
}

QString CoverageText(float k)
{
    // A NaN, infinite, zero or negative k prints a dash.
    if (!std::isfinite(k) || !(k > 0)) return QStringLiteral("k = —");
    // A whole k prints with no decimals: 2 gives "k = 2", and 2.87 gives "k = 2.87".
    const int decimals = k == std::trunc(k) ? 0 : 2;
    return QStringLiteral("k = ") + QString::fromStdString(platform::FormatFixed(double(k), decimals));
}

BudgetKeeper& BudgetKeeper::Instance()
{
    // A function-local static, created on first use and shared by every caller.
    static BudgetKeeper keeper;
    return keeper;
}

void BudgetKeeper::Keep(ResultRow& row, const Budget& budget)
{
    // a random key: a list restored from the journal of an earlier run holds keys of that run
    std::int32_t key = 0;
    // Keys are drawn until one is nonzero and unused; the mask keeps 31 bits, so every key is
    // positive.
    while (key == 0 || m_kept.count(key))
        key = std::int32_t(QRandomGenerator::global()->generate() & 0x7fffffffu);
    row.spare1 = key;
    // U, k and method are stored alongside the budget so that Find can detect a row changed after
    // Keep.
    m_kept[key] = Kept{budget, row.uncertainty, row.coverage, row.method};
}

const Budget* BudgetKeeper::Find(const ResultRow& row) const
{
    // Key 0 means no budget was kept, and archive rows never have one.
    if (row.spare1 == 0 || IsArchiveRow(row)) return nullptr;
    const auto it = m_kept.find(row.spare1);
    if (it == m_kept.end()) return nullptr;
    const Kept& k = it->second;
    // NaN is unequal to itself, so two NaNs are treated as the same value here.
    const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (!same(k.uncertainty, row.uncertainty) || !same(k.coverage, row.coverage) || k.method != row.method)
        return nullptr;
    return &k.budget;
}

void BudgetKeeper::Clear()
{
    m_kept.clear();
}

} // namespace verification
