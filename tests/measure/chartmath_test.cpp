// The chart arithmetic, the point store with its pyramid, and the report list model.
#include "measure/chartmath.h"
#include "measure/reportmodel.h"
#include "measure/seriesdata.h"
#include "base/numbers.h"
#include "tests/support/scoped_env.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace measure;

// Each row checks one conversion: below 3600 s the label is m:ss, from 3600 s on it is h:mm:ss,
// and the hours do not wrap at a day. For example, 3723 s is 1 h 2 min 3 s, giving "1:02:03", and
// 90061 s gives "25:01:01". A negative count is expected to give "-1".
TEST(ChartMath, ElapsedLabels)
{
    const struct {
        std::int64_t s;
        const char* label;
    } rows[] = {{-5, "-1"},      {0, "0:00"},       {5, "0:05"},       {75, "1:15"},
                {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"}, {90061, "25:01:01"}};
    for (const auto& r : rows)
        EXPECT_EQ(ElapsedLabel(r.s), QString::fromLatin1(r.label)) << r.s;
    // The origin is set 75 s in the past, so the label with no argument reads the time since the
    // origin. "1:16" is also accepted because the clock may cross a second boundary between the
    // two reads.
    SetTimeOrigin(NowSeconds() - 75);
    const QString now = ElapsedLabel();
    EXPECT_TRUE(now == QStringLiteral("1:15") || now == QStringLiteral("1:16")) << now.toStdString();
}

// The rows fix each step exactly on {0, 100}. A shift keeps a span of 99 ({-10, 89} down, {10,
// 109} up), zooming in gives a span of 81 ({10, 91}) and zooming out a span of 121 ({-10, 111}).
// The last row shows that the same steps scale with the span: on {-1, 1} the lower end moves by
// 0.2.
TEST(ChartMath, ShiftAndZoomSteps)
{
    const struct {
        AxisStep step;
        AxisRange from, to;
    } rows[] = {{AxisStep::ShiftDown, {0, 100}, {-10, 89}},
                {AxisStep::ShiftUp, {0, 100}, {10, 109}},
                {AxisStep::ZoomIn, {0, 100}, {10, 91}},
                {AxisStep::ZoomOut, {0, 100}, {-10, 111}},
                {AxisStep::ShiftDown, {-1, 1}, {-1.2, 0.78}}};
    for (const auto& r : rows) {
        const AxisRange got = StepAxis(r.from, r.step);
        EXPECT_NEAR(got.min, r.to.min, 1e-12) << int(r.step);
        EXPECT_NEAR(got.max, r.to.max, 1e-12) << int(r.step);
    }
}

// Value axis labels carry as many decimals as the tick step needs, in fixed notation always (the
// axes once printed "100.029" beside "100.03" and "1.6e+06").
TEST(ChartMath, AxisLabelsHaveTheDecimalsOfTheStep)
{
    // The decimals follow the step, not the value: a step of 0.001 prints 100.03 as "100.030", a
    // step of 0.0025 gives four decimals, and 24.749999999 counts as 24.75 with two. A step of 1/3
    // is cut at seven decimals. A step of zero, a negative step or NaN gives no decimals, so 12.4
    // prints as "12".
    const struct {
        double step, value;
        const char* label;
    } rows[] = {{0.001, 100.029, "100.029"},
                {0.001, 100.03, "100.030"},
                {0.0025, 0.0075, "0.0075"},
                {0.01, 0.1, "0.10"},
                {0.05, 3.55, "3.55"},
                {0.2, 100, "100.0"},
                {0.25, 99.75, "99.75"},
                {0.5, 1, "1.0"},
                {1, 7, "7"},
                {2, 1000, "1000"},
                {5, 0.0, "0"},
                {10, 1e6, "1000000"},
                {20.25, 30.25, "30.25"},
                {24.749999999, 14.75, "14.75"},
                {1000, 1.6e6, "1600000"},
                {1000, 1e6, "1000000"},
                {2e5, 1.4e6, "1400000"},
                {1e6, 5e6, "5000000"},
                {100, 1e9, "1000000000"},
                {0.001, -0.004, "-0.004"},
                {0.5, -2.5, "-2.5"},
                {50, -1e6, "-1000000"},
                {0.1, 0, "0.0"},
                {1.0 / 3, 1.0 / 3, "0.3333333"},
                {0, 12.4, "12"},
                {-1, 3, "3"},
                {NAN, 3, "3"}};
    for (const auto& r : rows) {
        const QString label = AxisLabel(r.value, r.step);
        EXPECT_EQ(label, QString::fromLatin1(r.label)) << "step " << r.step << ", value " << r.value;
        // Values as large as 1e9 must still print in fixed notation, never with an exponent.
        EXPECT_FALSE(label.contains(QLatin1Char('e'))) << label.toStdString();
    }
    // LabelFormat returns the printf-style pattern that matches the decimals AxisLabel uses for
    // the same step.
    EXPECT_EQ(LabelFormat(0.001), QStringLiteral("%.3f"));
    EXPECT_EQ(LabelFormat(1000), QStringLiteral("%.0f"));

    // '.' whatever the locale
    testsupport::ScopedCommaLocale comma;
    // The current default is saved so that the Russian default, whose decimal separator is a
    // comma, does not leak into later tests.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Russian));
    // Even with a comma locale active, the label must keep '.' as its separator.
    EXPECT_EQ(AxisLabel(-12.5, 0.5), QStringLiteral("-12.5"));
    QLocale::setDefault(before);
}

// Each row gives the data bounds, the rounded range expected from them, and the tick count. A flat
// range is widened around its value: 5..5 becomes 4.994..5.006 and 0..0 becomes ±0.001. For
// example, -3.2..7.9 is rounded out to -5..10 with 4 ticks, five apart.
TEST(ChartMath, FittedRangesAndTheirTicks)
{
    const struct {
        double lo, hi;
        AxisRange range;
        int ticks;
    } rows[] = {{0, 6, {0, 6}, 7},         {100.021, 100.029, {100.02, 100.03}, 11},
                {-3.2, 7.9, {-5, 10}, 4},  {1.2e6, 1.6e6, {1.2e6, 1.6e6}, 9},
                {5, 5, {4.994, 5.006}, 7}, {0, 0, {-0.001, 0.001}, 11}};
    for (const auto& r : rows) {
        const AxisRange got = FittedValueRange(r.lo, r.hi);
        // The tolerance scales with the magnitude, so that rows near 1.6e6 are compared relative
        // to their size rather than to a fixed 1e-9.
        EXPECT_NEAR(got.min, r.range.min, 1e-9 * std::max(1.0, std::abs(r.range.min)))
            << r.lo << ".." << r.hi;
        EXPECT_NEAR(got.max, r.range.max, 1e-9 * std::max(1.0, std::abs(r.range.max)))
            << r.lo << ".." << r.hi;
        EXPECT_EQ(TickCount(got, true), r.ticks) << r.lo << ".." << r.hi;
        // When the flag is false, the tick count is 5 for every range.
        EXPECT_EQ(TickCount(got, false), 5) << r.lo << ".." << r.hi;
    }
    // With no points the index axis still shows 0..10. 101 points fill indices 0..100 exactly, and
    // 102 points need index 101, so the end is rounded up to 150.
    EXPECT_EQ(FittedIndexRange(0), (AxisRange{0, 10}));
    EXPECT_EQ(FittedIndexRange(101), (AxisRange{0, 100}));
    EXPECT_EQ(FittedIndexRange(102), (AxisRange{0, 150}));
}

// Only names that start with "MG" choose an action, so a bare "Clear" yields none. A name that
// joins two actions yields both, in the order they appear.
TEST(ChartMath, ButtonNamesChooseTheirActions)
{
    using A = ToolAction;
    const struct {
        const char* name;
        std::vector<A> actions;
    } rows[] = {{"MGLeft", {A::Left}},
                {"MGRight", {A::Right}},
                {"MGUp", {A::Up}},
                {"MGDown", {A::Down}},
                {"MGZoomXIn", {A::ZoomXIn}},
                {"MGZoomXOut", {A::ZoomXOut}},
                {"MGZoomYIn", {A::ZoomYIn}},
                {"MGZoomYOut", {A::ZoomYOut}},
                {"MGNoZoom", {A::NoZoom}},
                {"MGSave", {A::Save}},
                {"MGPrint", {A::Print}},
                {"MGClear", {A::Clear}},
                {"Clear", {}},
                {"MGLeftSave", {A::Left, A::Save}}};
    for (const auto& r : rows)
        EXPECT_EQ(ToolActions(QString::fromLatin1(r.name)), r.actions) << r.name;
}

// Rows are numbered from 0, the columns are separated by tabs, and each line ends in CRLF. A NaN
// point prints "<<<.<<<", and a shorter series leaves an empty cell.
TEST(ChartMath, TableLinesWithAGapAndAShorterSeries)
{
    TSeriesData measured, reference, third;
    measured.Append(100.5f, u"0:01");
    measured.Append(NAN, u"0:02"); // a gap point counts in X
    measured.Append(100.25f, u"0:03");
    reference.Append(99.75f, u"");
    const auto compact = [](double v) { return sensors::CompactText(v); };
    EXPECT_EQ(TableText({&measured, &reference}, compact),
              QByteArray("0=100.5\t99.75\r\n1=<<<.<<<\t\r\n2=100.25\t\r\n"));
    EXPECT_EQ(TableText({&measured}, compact), QByteArray("0=100.5\r\n1=<<<.<<<\r\n2=100.25\r\n"));
    // The empty third series still adds a trailing tab to each row.
    EXPECT_EQ(TableText({&measured, &reference, &third}, compact).split('\n').first(),
              QByteArray("0=100.5\t99.75\t\r"));
    // Four series, or none at all, give no text.
    EXPECT_TRUE(TableText({&measured, &reference, &third, &third}, compact).isEmpty());
    EXPECT_TRUE(TableText({}, compact).isEmpty());
    EXPECT_EQ(measured.Label(2), QStringLiteral("0:03"));
    // Only the length is compared, because the name carries the current date and time in place of
    // the YYYYMMDD-HHMMSS pattern.
    EXPECT_EQ(DefaultFileName(QStringLiteral("measurement"), QStringLiteral("bmp")).size(),
              QStringLiteral("measurement-YYYYMMDD-HHMMSS.bmp").size());
}

// The drawn points stay bounded by the pixel columns at any length, keep the extremes, and break at
// a run of gaps.
TEST(SeriesData, DecimationIsBoundedAndKeepsTheExtremes)
{
    // The series has 100000 points, with a 2000-point NaN run over indices 40000..41999 and one
    // spike of 5 at index 77777. That leaves 98000 finite points.
    TSeriesData s;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<float> y;
    for (int i = 0; i < 100000; ++i) {
        float v = (i >= 40000 && i < 42000) ? NAN : u(rng);
        if (i == 77777) v = 5; // one spike
        y.push_back(v);
        s.Append(v, u"");
    }
    float lo, hi;
    ASSERT_TRUE(s.Bounds(&lo, &hi));
    EXPECT_EQ(hi, 5.0f);
    EXPECT_EQ(s.FiniteCount(), 98000);
    for (int columns : {100, 800, 1920}) {
        const auto pts = s.Decimate(0, 99999, columns);
        // About two points per pixel column (a low and a high) plus a few edge points are allowed.
        // For 100 columns, that is at most 204 points.
        EXPECT_LE(int(pts.size()), 2 * columns + 4) << columns;
        float dlo = 10, dhi = -10;
        int gaps = 0;
        for (const QPointF& p : pts) {
            if (std::isnan(p.y())) {
                ++gaps;
                continue;
            }
            dlo = std::min(dlo, float(p.y()));
            dhi = std::max(dhi, float(p.y()));
        }
        // The decimated extremes must equal the true ones, so neither the spike nor the lowest
        // value is lost.
        EXPECT_EQ(dlo, lo) << columns;
        EXPECT_EQ(dhi, hi) << columns;
        EXPECT_GE(gaps, 1) << columns; // 2000 missing points are wider than a column
        EXPECT_TRUE(std::is_sorted(pts.begin(), pts.end(),
                                   [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    }
    // a narrow range: the points themselves, one beyond each end
    const auto few = s.Decimate(500, 510, 800);
    // Indices 500..510 are 11 points, plus one beyond each end, giving 13. The first point
    // therefore sits at x = 499.
    ASSERT_EQ(few.size(), 13u);
    EXPECT_EQ(few.front().x(), 499);
    EXPECT_EQ(float(few[1].y()), y[500]);
    // the tail of a series still being appended: the last runs hold the newest points
    const auto tail = s.Decimate(99000, 99999, 100);
    float tlo = 10, thi = -10;
    for (const QPointF& p : tail)
        tlo = std::min(tlo, float(p.y())), thi = std::max(thi, float(p.y()));
    // The largest value over the last 1000 raw points must appear in the decimated tail.
    EXPECT_GE(thi, *std::max_element(y.begin() + 99000, y.end()));
    // The spike at index 77777 lies far before 99000, so it must not leak into this range.
    EXPECT_LT(thi, 5.0f); // nothing of the spike far before the range
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_TRUE(s.Decimate(0, 10, 100).empty());
}

TEST(ReportListModel, NumbersRowsAndKeepsTheirTexts)
{
    // The header row names the three columns. Column 0 holds a row number counted from 1.
    TReportListModel m({QStringLiteral("№ "), QStringLiteral("Измеренное"), QStringLiteral("Эталон")});
    int inserted = 0, resets = 0, changed = 0;
    QObject::connect(&m, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&m, &QAbstractItemModel::dataChanged, [&] { ++changed; });
    // AppendRow returns the index of the new row. A row may hold fewer texts than there are
    // columns.
    EXPECT_EQ(m.AppendRow({QStringLiteral("100,01234 °С"), QString()}), 0);
    EXPECT_EQ(m.AppendRow({QStringLiteral("<<<.<<< °С")}), 1);
    m.SetCell(0, 2, QStringLiteral("99,9 °C"));
    m.SetCell(1, 2, QStringLiteral("99,8 °C"));
    m.SetCell(1, 2, QStringLiteral("99,85 °C")); // the last text, changed in place
    EXPECT_EQ(inserted, 2);
    // Each SetCell emits dataChanged, including the one that replaces a text, so three calls give
    // 3.
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(m.columnCount(), 3);
    // Row index 1 shows the number "2", because the numbering starts at 1.
    EXPECT_EQ(m.data(m.index(1, 0)).toString(), QStringLiteral("2"));
    EXPECT_EQ(m.Cell(0, 1), QStringLiteral("100,01234 °С"));
    EXPECT_EQ(m.Cell(0, 2), QStringLiteral("99,9 °C"));
    EXPECT_EQ(m.Cell(1, 2), QStringLiteral("99,85 °C"));
    EXPECT_EQ(m.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Эталон"));
    // Cells are read-only.
    EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    m.Fill([&] {
        for (int i = 0; i < 1000; ++i)
            m.AppendRow({QString::number(i)});
    });
    // Appends made inside Fill are announced as a single model reset, not as row insertions.
    EXPECT_EQ(inserted, 2); // one reset instead of 1000 insertions
    EXPECT_EQ(resets, 1);
    // 1002 is the 2 earlier rows plus the 1000 appended ones. The last appended text, "999", is in
    // row 1001.
    EXPECT_EQ(m.Rows(), 1002);
    EXPECT_EQ(m.Cell(1001, 1), QStringLiteral("999"));
    m.Clear();
    EXPECT_EQ(m.rowCount(), 0);
}
