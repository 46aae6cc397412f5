// One verdict rule for every kind, and the results list telling its observer of each change.
#include "verification/results.h"
#include "verification/verdict.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace verification;

// Each row turns kind, tolerance and coefficient into a limit and checks the error against it,
// adding U under the guard band rule; the row names give the expected reading of the coefficient
// for each kind.
TEST(Verdict, OneRuleForEveryKind)
{
    // NaN plays both an error that was not read and an unknown U, and in both cases the test
    // expects the point not to conform.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        int kind;
        float tolerance, coefficient, error, u;
        DecisionRule rule;
        bool conforms;
    } rows[] = {
        {"pressure, c 0.8 shrinks the limit", 0, 0.5f, 0.8f, 0.45f, 0, DecisionRule::SimpleAcceptance, false},
        {"pressure, c 0.8, within", 0, 0.5f, 0.8f, 0.4f, 0, DecisionRule::SimpleAcceptance, true},
        // a coefficient above 1 never widens acceptance: it divides by its whole part
        {"pressure, c 2.7: 0.6 % against 0.25 %", 0, 0.5f, 2.7f, 0.6f, 0, DecisionRule::SimpleAcceptance, false},
        {"pressure, c 2.7: 0.78 %", 0, 0.5f, 2.7f, 0.78f, 0, DecisionRule::SimpleAcceptance, false},
        {"pressure, c 2.7: at 0.25 %", 0, 0.5f, 2.7f, 0.25f, 0, DecisionRule::SimpleAcceptance, true},
        {"pressure, c 1: the tolerance", 0, 0.5f, 1.0f, 0.5f, 0, DecisionRule::SimpleAcceptance, true},
        {"pressure, c negative counts as 1", 0, 0.5f, -2.0f, 0.5f, 0, DecisionRule::SimpleAcceptance, true},
        {"pressure, c 0 (unfilled) counts as 1", 0, 0.5f, 0.0f, 0.5f, 0, DecisionRule::SimpleAcceptance,
         true},
        {"temperature ignores the coefficient", 1, 0.55f, 2.0f, 0.6f, 0, DecisionRule::SimpleAcceptance,
         false},
        {"secondary ignores the coefficient", 2, 0.25f, 0.0f, -0.25f, 0, DecisionRule::SimpleAcceptance,
         true},
        {"at the limit in 32 bits", 0, 0.3f, 0.5f, 0.15f, 0, DecisionRule::SimpleAcceptance, true},
        {"a divided limit at the limit", 0, 0.5f, 3.0f, 0.5f / 3.0f, 0, DecisionRule::SimpleAcceptance, true},
        {"guard band: error + U within", 1, 0.5f, 1.0f, 0.3f, 0.2f, DecisionRule::GuardBand, true},
        {"guard band: error + U beyond", 1, 0.5f, 1.0f, 0.31f, 0.2f, DecisionRule::GuardBand, false},
        {"guard band with an unknown U", 1, 0.5f, 1.0f, 0.0f, nan, DecisionRule::GuardBand, false},
        {"no error read", 2, 0.5f, 1.0f, nan, 0, DecisionRule::SimpleAcceptance, false},
    };
    for (const Row& r : rows) {
        // SCOPED_TRACE puts the row's name into any failure message, so a failing row can be told
        // apart from the others.
        SCOPED_TRACE(r.name);
        const float limit = ConformityLimit(r.kind, r.tolerance, r.coefficient);
        EXPECT_EQ(Conforms(r.error, limit, r.u, r.rule), r.conforms);
    }
    // The expected factors are: c 2.7 gives 1/2 (its whole part, 2, divides), c 0.8 is kept as is,
    // NaN counts as 1, and kind 2 always gives 1.
    EXPECT_FLOAT_EQ(ToleranceFactor(0, 2.7f), 0.5f);
    EXPECT_FLOAT_EQ(ToleranceFactor(0, 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(ToleranceFactor(0, nan), 1.0f);
    EXPECT_FLOAT_EQ(ToleranceFactor(2, 0.5f), 1.0f);
    // The ratio is tolerance over U, so 0.5 / 0.1 = 5; a zero or NaN U gives NaN instead of
    // infinity.
    EXPECT_FLOAT_EQ(TestUncertaintyRatio(0.5f, 0.1f), 5.0f);
    EXPECT_TRUE(std::isnan(TestUncertaintyRatio(0.5f, 0.0f)));
    EXPECT_TRUE(std::isnan(TestUncertaintyRatio(0.5f, nan)));
}

TEST(Results, TheObserverHearsEveryChangeButNoRefusal)
{
    ResultList list;
    int calls = 0, lastCount = -1;
    // The observer counts its calls and records the list size it was last given.
    SetResultsObserver([&](const ResultList& l) {
        ++calls;
        lastCount = l.count;
    });
    for (int i = 0; i < kMaxRows; ++i)
        ASSERT_EQ(AppendRow(list, ResultRow{}), i + 1);
    EXPECT_EQ(AppendRow(list, ResultRow{}), -1); // full: refused, unheard
    // Index kMaxRows is one past the last row, so it is refused, and the observer is not called.
    EXPECT_EQ(RemoveRow(list, kMaxRows), -1);
    EXPECT_EQ(calls, kMaxRows);
    EXPECT_EQ(RemoveRow(list, 0), kMaxRows - 1);
    ClearRows(list);
    // The one remove and the clear add one call each, hence kMaxRows + 2; the clear leaves the
    // count at 0.
    EXPECT_EQ(calls, kMaxRows + 2);
    EXPECT_EQ(lastCount, 0);
    // An empty observer detaches it, so the append after it goes unheard.
    SetResultsObserver({});
    AppendRow(list, ResultRow{});
    EXPECT_EQ(calls, kMaxRows + 2);
}
