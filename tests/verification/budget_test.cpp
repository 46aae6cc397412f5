// The GUM budget of a point: Student's t quantile against published values, ν_eff and k of budgets
// computed by hand, the terms each kind's budget takes, and the keeper that ties a result row to
// its budget.
#include "verification/budget.h"

#include "tests/verification/scoped_english.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

using namespace verification;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

measure::TStatistics Window(std::initializer_list<float> values, int size = 60)
{
    measure::TStatistics w;
    measure::Reset(w);
    w.windowSize = size;
    for (float v : values)
        measure::AddWindow(w, v);
    return w;
}

/// `n` readings alternating 0 and 1 (s = √(n / (4(n − 1))) for even n).
measure::TStatistics Alternating(int n)
{
    measure::TStatistics w;
    measure::Reset(w);
    w.windowSize = 60;
    for (int i = 0; i < n; ++i)
        measure::AddWindow(w, float(i % 2));
    return w;
}

} // namespace

// Two-sided quantiles: P = 95.45 % as JCGM 100 Table G.2 gives them (two decimals), and further
// digits and other probabilities from the regularized incomplete beta function (mpmath, 30 digits).
TEST(StudentQuantile, MatchesPublishedValues)
{
    struct Case {
        double p, dof, t, tolerance;
        const char* source;
    } cases[] = {
        {0.9545, 1, 13.97, 0.005, "G.2"},
        {0.9545, 2, 4.53, 0.005, "G.2"},
        {0.9545, 3, 3.31, 0.005, "G.2"},
        {0.9545, 4, 2.87, 0.005, "G.2"},
        {0.9545, 5, 2.65, 0.005, "G.2"},
        {0.9545, 10, 2.28, 0.005, "G.2"},
        {0.9545, 20, 2.13, 0.005, "G.2"},
        {0.9545, 50, 2.05, 0.005, "G.2"},
        {0.9545, 4, 2.8693152, 1e-6, "mpmath"},
        {0.9545, 59, 2.0432693, 1e-6, "mpmath"},
        {0.9545, kInfiniteDof, 2.0000024, 1e-6, "mpmath (normal)"},
        {0.95, 1, 12.706205, 1e-5, "mpmath"},
        {0.95, 10, 2.2281389, 1e-6, "mpmath"},
        {0.95, 30, 2.0422725, 1e-6, "mpmath"},
        {0.99, 5, 4.032143, 1e-6, "mpmath"},
        {0.95, 2.5, 3.6, 0.2, "between ν = 2 (4.30) and 3 (3.18)"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(StudentQuantile(c.p, c.dof), c.t, c.tolerance)
            << "p = " << c.p << ", ν = " << c.dof << " (" << c.source << ")";
    // far out in ν the t quantile meets the normal one
    EXPECT_NEAR(StudentQuantile(0.9545, 1e6), StudentQuantile(0.9545, kInfiniteDof), 1e-5);
    for (double p : {0.0, 1.0, -0.5, std::nan("")})
        EXPECT_TRUE(std::isnan(StudentQuantile(p, 4))) << p;
    for (double dof : {0.0, -1.0, std::nan("")})
        EXPECT_TRUE(std::isnan(StudentQuantile(0.9545, dof))) << dof;
}

TEST(CoverageFactor, TruncatesTheEffectiveDegreesOfFreedom)
{
    EXPECT_DOUBLE_EQ(CoverageFactor(4.9), StudentQuantile(0.9545, 4));
    EXPECT_DOUBLE_EQ(CoverageFactor(0.3), StudentQuantile(0.9545, 1));
    EXPECT_NEAR(CoverageFactor(kInfiniteDof), 2.0, 1e-5);
    EXPECT_TRUE(std::isnan(CoverageFactor(std::nan(""))));
}

// Budgets worked by hand. The window 1, 2, 3, 4, 5 has s = √2.5, so s/√5 = √0.5 with ν = 4; a
// rectangular limit a gives a/√3.
TEST(GumBudget, EffectiveDegreesOfFreedomAndCoverage)
{
    const measure::TStatistics five = Window({1, 2, 3, 4, 5});
    const double half = std::sqrt(0.5);
    struct Case {
        const char* name;
        Budget budget;
        double uc, dof, k;
    } cases[] = {
        // the type A term of five readings alone: ν_eff = 4, k = 2.87
        {"one type A term, n = 5, dominating", SecondaryBudget(five, 1e-4f, 1e-4f), half, 4.0, 2.8693},
        // every term type B: ν_eff = ∞, k = 2.00
        {"type B only", SecondaryBudget(Window({7, 7, 7}), 0.3f, 0.4f), std::hypot(0.3, 0.4) / std::sqrt(3.0),
         kInfiniteDof, 2.0000},
        // 60 readings: ν = 59, k = 2.04, on the way to 2.00
        {"60 readings", SecondaryBudget(Alternating(60), 0, 0), std::sqrt(60.0 / (4 * 59)) / std::sqrt(60.0),
         59.0, 2.0433},
        // A (√0.5, ν = 4) with B (a = √1.5, u = √0.5): u_c = 1, ν_eff = 1 / (0.25 / 4) = 16
        {"mixed: A and B equal", SecondaryBudget(five, float(std::sqrt(1.5)), 0), 1.0, 16.0, 2.1689},
        // two type A terms of five readings: u_c = 1, ν_eff = 1 / (2 · 0.25 / 4) = 8
        {"mixed: two type A", PressureBudget(five, five, 0, 0), 1.0, 8.0, 2.3664},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.budget.Complete());
        EXPECT_NEAR(c.budget.combined, c.uc, 2e-5 * c.uc);
        if (std::isinf(c.dof))
            EXPECT_TRUE(std::isinf(c.budget.effectiveDof));
        else
            EXPECT_NEAR(c.budget.effectiveDof, c.dof, 1e-3 * c.dof);
        EXPECT_NEAR(c.budget.coverage, c.k, 1e-4);
        EXPECT_NEAR(c.budget.expanded, c.budget.coverage * c.budget.combined, 1e-12);
    }
}

TEST(GumBudget, TermsCarryTheirTypeDivisorAndDegreesOfFreedom)
{
    const Budget b = SecondaryBudget(Window({1, 2, 3, 4, 5}), 0.6f, 0.3f);
    ASSERT_EQ(b.terms.size(), 3u);
    const BudgetTerm& a = b.terms[0];
    EXPECT_EQ(a.type, TermType::A);
    EXPECT_NEAR(a.value, std::sqrt(2.5), 1e-6);
    EXPECT_NEAR(a.divisor, std::sqrt(5.0), 1e-12);
    EXPECT_EQ(a.dof, 4);
    const BudgetTerm& own = b.terms[1];
    EXPECT_EQ(own.type, TermType::B);
    EXPECT_EQ(own.distribution, Distribution::Rectangular);
    EXPECT_NEAR(own.divisor, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(own.u, 0.6 / std::sqrt(3.0), 1e-7);
    EXPECT_TRUE(std::isinf(own.dof));
    EXPECT_EQ(own.sensitivity, -1); // the emulated reference enters the error with a minus

    // one reading: no deviation, no type A contribution (ν = 0 adds nothing), ν_eff = ∞
    const Budget single = SecondaryBudget(Window({3}), 0.6f, 0);
    EXPECT_EQ(single.terms[0].u, 0);
    EXPECT_TRUE(std::isinf(single.effectiveDof));
}

TEST(GumBudget, TemperatureTermsFollowTheCalibratorAndTheThermometer)
{
    const measure::TStatistics meas = Window({100.1f, 100.2f, 100.1f, 100.2f});
    const measure::TStatistics ref = Window({100.0f, 100.0f, 100.1f, 100.1f});
    // without a temperature calibrator: the two windows, the thermometer and the fixed channel term
    const Budget bare = TemperatureBudget(meas, ref, nullptr, 0.05f);
    EXPECT_EQ(bare.terms.size(), 4u);
    EXPECT_TRUE(bare.Complete());

    sensors::TCalibratorRecord cal;
    cal.instabilityA = 0.02f;
    cal.errorLimitA = 0.1f;
    cal.errorLimitB = 0.001f; // at 100.2 °C: 0.2002
    cal.lastDigit = 0.01f;
    cal.verticalGradientA = 0.05f;
    cal.horizontalGradientA = 0.03f;
    const Budget full = TemperatureBudget(meas, ref, &cal, 0.05f);
    ASSERT_EQ(full.terms.size(), 9u);
    EXPECT_NEAR(full.terms[3].value, 0.1 + 0.001 * 100.2, 1e-5); // a + b·t at the last measured value
    EXPECT_EQ(full.terms[4].distribution, Distribution::Resolution);
    EXPECT_NEAR(full.terms[4].u, 0.01 / (2 * std::sqrt(3.0)), 1e-9);
    EXPECT_GT(full.combined, bare.combined);

    // a reference thermometer not rated at this temperature leaves U unknown, never smaller
    const Budget unrated = TemperatureBudget(meas, ref, &cal, kNaN);
    EXPECT_FALSE(unrated.Complete());
    EXPECT_TRUE(std::isnan(unrated.coverage));
}

// The budget keeps its term names in Russian (the certificate and the keeper compare nothing by
// them); the budget window shows each through Tr(), so every name, and the documented method's,
// must have its English text.
TEST(GumBudget, TermNamesAreShownInTheInterfacesLanguage)
{
    const measure::TStatistics w = Window({1.0f, 1.1f, 1.2f});
    sensors::TCalibratorRecord cal;
    std::vector<BudgetTerm> terms;
    for (const Budget& b : {PressureBudget(w, w, 1, 0.01f), TemperatureBudget(w, w, &cal, 0.05f),
                            SecondaryBudget(w, 0.01f, 0.02f)})
        terms.insert(terms.end(), b.terms.begin(), b.terms.end());
    ASSERT_EQ(terms.size(), 4u + 9u + 3u);
    const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    const QString documented = UncertaintyMethodName(UncertaintyMethod::Documented);
    {
        testsupport::ScopedEnglish english;
        ASSERT_TRUE(english.Loaded());
        for (const BudgetTerm& t : terms) {
            const QString shown = platform::Tr(t.name);
            EXPECT_FALSE(cyrillic.match(shown).hasMatch()) << t.name.toStdString();
            EXPECT_NE(shown, t.name) << t.name.toStdString();
        }
        EXPECT_EQ(platform::Tr(documented), QStringLiteral("the calibrator's documented budget"));
        // the budget itself is made in Russian whatever the interface speaks
        EXPECT_EQ(SecondaryBudget(w, 0.01f, 0.02f).terms[0].name, terms[13].name);
    }
    EXPECT_EQ(platform::Tr(terms[0].name), QStringLiteral("Показания датчика (СКО среднего)"));
    EXPECT_EQ(platform::Tr(documented), QStringLiteral("документированный бюджет калибратора"));
}

TEST(CoverageText, PrintsTwoDecimalsUnlessWhole)
{
    EXPECT_EQ(CoverageText(2.0f), QStringLiteral("k = 2"));
    EXPECT_EQ(CoverageText(2.8693f), QStringLiteral("k = 2.87"));
    EXPECT_EQ(CoverageText(2.0000024f), QStringLiteral("k = 2.00"));
    EXPECT_EQ(CoverageText(0), QStringLiteral("k = —"));
    EXPECT_EQ(CoverageText(kNaN), QStringLiteral("k = —"));
}

TEST(BudgetKeeper, FindsTheBudgetOfTheRowItWasKeptFor)
{
    BudgetKeeper& keeper = BudgetKeeper::Instance();
    keeper.Clear();
    const Budget b = SecondaryBudget(Window({1, 2, 3, 4, 5}), 0.1f, 0.1f);
    ResultRow row;
    row.kind = 2;
    row.method = int(UncertaintyMethod::Gum);
    row.uncertainty = float(b.expanded);
    row.coverage = float(b.coverage);
    keeper.Keep(row, b);
    EXPECT_NE(row.spare1, 0);
    ASSERT_NE(keeper.Find(row), nullptr);
    EXPECT_EQ(keeper.Find(row)->expanded, b.expanded);

    ResultRow other = row; // a second point gets a key of its own
    keeper.Keep(other, b);
    EXPECT_NE(other.spare1, row.spare1);

    // the same key on a row that is not the one kept (a record from another run) finds nothing
    for (auto change : {+[](ResultRow& r) { r.uncertainty *= 2; }, +[](ResultRow& r) { r.coverage = 2; },
                        +[](ResultRow& r) { r.method = 0; }, +[](ResultRow& r) { r.kind = -1; },
                        +[](ResultRow& r) { r.spare1 = 0; }}) {
        ResultRow changed = row;
        change(changed);
        EXPECT_EQ(keeper.Find(changed), nullptr);
    }
    keeper.Clear();
    EXPECT_EQ(keeper.Find(row), nullptr);
}
