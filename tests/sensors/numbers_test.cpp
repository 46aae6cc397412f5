// Number texts and parsing, and the uncertainty budgets, under the C and a comma-decimal locale.
#include "platform/cnumber.h"
#include "base/numbers.h"
#include "platform/ini.h"
#include "platform/language.h"
#include "sensors/uncertainty.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sensors;

namespace {
// NaN and infinity are kept as named constants, because rows and calls below pass them as inputs.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Runs a check under the C locale and again under a comma-decimal one.
template <typename F> void BothLocales(F check)
{
    // The first run uses the process locale as it stands. The scoped comma locale then covers only
    // the second run, so each check must give the same result under both.
    check();
    testsupport::ScopedCommaLocale comma;
    check();
}
} // namespace

TEST(NumberTexts, FormatFixedIsAlwaysWholeText)
{
    // the widest values and absurd decimals: a complete text, never bytes left over in a buffer
    struct Row {
        // length is the whole text length. For example, the largest double has 309 integer digits,
        // so 6 decimals give 309 + 1 + 6 = 316, and the negative value with 100 decimals gives 1 +
        // 309 + 1 + 100 = 411. 1000 decimals still give 102, the same as 100 would, a negative
        // count gives one digit with no point, and -0.0 keeps its sign: "-0.00".
        double x;
        int decimals;
        size_t length;
    } rows[] = {{1.7976931348623157e308, 6, 316},
                {-1.7976931348623157e308, 100, 411},
                {1.5, 1000, 102},
                {2.5, -3, 1},
                {-0.0, 2, 5}};
    BothLocales([&] {
        for (const Row& r : rows) {
            const std::string t = platform::FormatFixed(r.x, r.decimals);
            EXPECT_EQ(t.size(), r.length) << r.x << " " << r.decimals;
            // Only a sign, digits and a point may appear, so the comma locale must never put a
            // comma into the text.
            EXPECT_EQ(t.find_first_not_of("-0123456789."), std::string::npos) << t;
        }
        EXPECT_EQ(platform::FormatFixed(2.5, 2), "2.50");
        // The NaN case is checked apart from the rows because "nan" would fail the character check
        // above.
        EXPECT_EQ(platform::FormatFixed(kNaN, 2), "nan");
    });
}

TEST(NumberTexts, CompactAndFixed)
{
    BothLocales([] {
        struct Row {
            double x;
            const char* text;
        } compact[] = {{3.14159, "3.14159"},
                       {12345.678, "12345.678"},
                       {123456.789, "123456.78"},
                       {100.0f, "100"},
                       {0.5f, "0.5"},
                       {1234.56789f, "1234.5678"},
                       {-0.0000004f, "0"},
                       {-2.5f, "-2.5"},
                       {kNaN, "<<<.<<<"},
                       {-kInf, "<<<.<<<"},
                       {0.0f, "0"},
                       {-12345678.0f, "-12345678"}};
        // CompactText keeps at most eight significant digits and cuts the rest without rounding;
        // for example, 123456.789 gives "123456.78" and 1234.56789 gives "1234.5678". It drops
        // trailing zeros ("100"), shows a tiny negative value as "0" with no sign, and shows NaN
        // and either infinity as "<<<.<<<".
        for (const Row& r : compact)
            EXPECT_EQ(CompactText(r.x), QString::fromUtf8(r.text)) << r.text;
        // FixedText rounds to the given decimals: 1.23456 with 3 gives "1.235", and 2.5 with 0
        // gives "2".
        EXPECT_EQ(FixedText(1.23456f, 3), QStringLiteral("1.235"));
        EXPECT_EQ(FixedText(2.5f, 2), QStringLiteral("2.50"));
        EXPECT_EQ(FixedText(2.5f, 0), QStringLiteral("2"));
        EXPECT_EQ(FixedText(1.5f, 9), QStringLiteral("1.500000")); // "%f"
        EXPECT_EQ(FixedText(kInf, 2), QStringLiteral("<<<.<<<"));
        // Only the decimal point becomes a comma; the unit text after the number is left as it is.
        EXPECT_EQ(CommaText(QStringLiteral("12.5 мА")), QStringLiteral("12,5 мА"));
    });
}

TEST(NumberTexts, MissingValueClasses)
{
    EXPECT_TRUE(IsFinite(1.0f));
    EXPECT_FALSE(IsFinite(kNaN));
    EXPECT_TRUE(IsInfinite(-kInf));
    EXPECT_FALSE(IsInfinite(kNaN));
    // The missing value has its sign bit set, and IsMissing is false for infinity, so a missing
    // value and an infinite one can be told apart.
    EXPECT_TRUE(IsMissing(MissingValue()));
    EXPECT_TRUE(std::signbit(MissingValue()));
    EXPECT_FALSE(IsMissing(kInf));
}

TEST(Parsing, ReadNumberAndRange)
{
    BothLocales([] {
        // read is 0 when a leading number was taken and -1 when none was. "12abc" reads 12 and
        // ignores the rest. "12,5" reads 12 under both locales, so a comma never acts as a decimal
        // separator here, and the "<<<.<<<" missing-value text does not parse.
        struct Row {
            const char* text;
            int read;
            float value;      // ReadNumber's value when read is 0
            float fieldValue; // TextValue
            bool has;
        } rows[] = {
            {"12abc", 0, 12, 12, true},         {"", -1, 0, 0, false},       {"<<<.<<<", -1, 0, 0, false},
            {"  -3.5 ", 0, -3.5f, -3.5f, true}, {"abc", -1, 0, 0, false},    {"1e2", 0, 100, 100, true},
            {"12,5", 0, 12, 12, true},          {".5", 0, 0.5f, 0.5f, true},
        };
        for (const Row& r : rows) {
            const QString t = QString::fromUtf8(r.text);
            // v is seeded with -99 so that a read reporting success must really have written the
            // value.
            float v = -99;
            EXPECT_EQ(ReadNumber(t, &v), r.read) << r.text;
            if (r.read == 0) {
                EXPECT_EQ(v, r.value) << r.text;
            }
            // ReadNumberOr0 gives the parsed value, or 0 when ReadNumber would return -1.
            EXPECT_EQ(ReadNumberOr0(t), r.read == 0 ? r.value : 0.0f) << r.text;
            EXPECT_EQ(TextValue(t), r.fieldValue) << r.text;
            EXPECT_EQ(TextHasNumber(t), r.has) << r.text;
        }
        // CheckRangeText returns 0 inside the closed range, -2 below it, -3 above it and -1 for
        // text that is not a number.
        EXPECT_EQ(CheckRangeText(QStringLiteral("10"), 10, 0), 0); // the bounds are inside
        EXPECT_EQ(CheckRangeText(QStringLiteral("0"), 10, 0), 0);
        EXPECT_EQ(CheckRangeText(QStringLiteral("-0.1"), 10, 0), -2);
        EXPECT_EQ(CheckRangeText(QStringLiteral("10.5"), 10, 0), -3);
        EXPECT_EQ(CheckRangeText(QStringLiteral("x"), 10, 0), -1);
    });
}

TEST(Uncertainty, RootSumSquare)
{
    EXPECT_FLOAT_EQ(RootSumSquare(3, 4), 5.0f);
    // A NaN component makes the result 0 rather than NaN.
    EXPECT_EQ(RootSumSquare(kNaN, 1), 0.0f);
    EXPECT_FLOAT_EQ(RootSumSquare(1, 1, 1, 1, 1, 1), std::sqrt(6.0f));
}

TEST(Uncertainty, BudgetsComputedByHand)
{
    BothLocales([] {
        measure::TStatistics meas, ref;
        meas.sampleDeviation = 0.01f;
        meas.last = 100;
        ref.sampleDeviation = 0.02f;
        // Calibrator fields that are not set keep their default values and do not appear in the
        // worked sum below.
        TCalibratorRecord cal;
        cal.instabilityA = 0.01f;
        cal.instabilityB = 0.0001f;
        cal.errorLimitA = 0.05f;
        cal.lastDigit = 0.01f;
        cal.verticalGradientA = 0.03f;
        cal.horizontalGradientB = 0.0001f;
        // 2·√(0.01² + (0.02/√3)² + 0.05² + 0.01² + 0.02² + 0.02² + 0.03² + (0.03/√3)² + (0.01/√3)²)
        EXPECT_NEAR(UncertaintyTemperature(meas, ref, &cal, 0.02f), 0.1395230, 2e-6);
        // without a calibrator, a missing reference error counts as 0: 2·√(0.01² + 0.02² + 0.03²)
        EXPECT_NEAR(UncertaintyTemperature(meas, ref, nullptr, kNaN), 0.0748331, 2e-6);

        measure::TStatistics pm, pr;
        pm.populationDeviation = 0.1f;
        pm.maximum = 101;
        pm.minimum = 99;
        pm.sampleDeviation = 0.12f;
        // The call below passes the reference statistics before the measured ones, which is why pr
        // comes first.
        pr.populationDeviation = 0.05f;
        pr.sampleDeviation = 0.06f;
        // um = √(0.1² + (2/(2√3))² + (0.00025·101/3)² + (0.12/√3)²),
        // ur = √(0.05² + (1.0025e-3/(63/1000))² + (0.06/√3)²), result √(um² + ur²)
        EXPECT_NEAR(UncertaintyPressure(pr, pm, 1000, 1), 0.5934285, 2e-6);

        measure::TStatistics sm;
        // Only the population deviation of the statistics enters the secondary budget; the other
        // two terms come from the arguments.
        sm.populationDeviation = 0.02f;
        // √((0.03/3)² + 0.02² + (0.5/3)²)
        EXPECT_NEAR(UncertaintySecondary(sm, 0.5f, 0.03f), 0.1681600, 2e-6);
    });
}

TEST(NumberTexts, CountsTakeTheNounsFormForTheNumber)
{
    // Phrase returns each word form through the current language, so under Russian the forms come
    // back as written.
    const char* const one = platform::Phrase("точка");
    const char* const few = platform::Phrase("точки");
    const char* const many = platform::Phrase("точек");
    // The form follows the last two digits: 1 takes the first form except 11; 2 to 4 take the
    // second except 12 to 14; everything else takes the third. The sign is ignored, so -1 takes
    // the first form, like 1.
    struct Row {
        long long n;
        const char* expected;
    } rows[] = {
        {0, "0 точек"},   {1, "1 точка"},   {2, "2 точки"},     {4, "4 точки"},     {5, "5 точек"},
        {11, "11 точек"}, {12, "12 точек"}, {14, "14 точек"},   {21, "21 точка"},   {22, "22 точки"},
        {101, "101 точка"}, {111, "111 точек"}, {112, "112 точек"}, {1000, "1000 точек"}, {-1, "-1 точка"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CountText(r.n, one, few, many), QString::fromUtf8(r.expected)) << r.n;

    // English has one form for 1 and one for every other number, 21 included (with an empty language
    // file the forms chosen show in their Russian words)
    platform::IniFile english;
    // The language file is empty, so the words stay Russian and only the rule for choosing a form
    // changes.
    platform::SetLanguage(platform::kEnglish, &english);
    EXPECT_EQ(CountText(1, one, few, many), QStringLiteral("1 точка"));
    EXPECT_EQ(CountText(21, one, few, many), QStringLiteral("21 точек"));
    EXPECT_EQ(CountText(0, one, few, many), QStringLiteral("0 точек"));
    EXPECT_EQ(CountText(3, one, few, many), QStringLiteral("3 точек"));
    // Restores Russian so that tests run after this one see the Russian forms again.
    platform::SetLanguage(platform::kRussian, nullptr);
}
