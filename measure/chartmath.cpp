/*
 * Holds the chart arithmetic declared in chartmath.h. A process-wide time origin anchors the
 * elapsed labels. Axes are stepped and fitted on round 1-2-5 steps, and the tick and decimal
 * counts are derived from those steps. It also matches tool-button names and builds the
 * tab-separated table text. SetTimeOrigin must run before points are labelled, since
 * ElapsedLabel() measures from it.
 */
#include "measure/chartmath.h"

#include "measure/seriesdata.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace measure {
namespace {

// Atomic, so the origin can be set and read from different threads without torn values.
std::atomic<std::int64_t> g_origin{0};

} // namespace

void SetTimeOrigin()
{
    g_origin = NowSeconds();
}
void SetTimeOrigin(std::int64_t seconds)
{
    g_origin = seconds;
}
std::int64_t TimeOrigin()
{
    return g_origin;
}
std::int64_t NowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Every negative time prints "-1". At 3725 s the hour branch takes 3725/3600 = 1, (3725/60)%60 = 2
// and 3725%60 = 5, giving "1:02:05".
QString ElapsedLabel(std::int64_t s)
{
    if (s < 0) return QStringLiteral("-1");
    if (s < 3600) return QString::asprintf("%d:%02d", int(s / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(s / 3600), int((s / 60) % 60),
                             int(s % 60));
}

QString ElapsedLabel()
{
    return ElapsedLabel(NowSeconds() - TimeOrigin());
}

// The maximum is moved from the already moved minimum, so steps are not symmetric: ShiftUp on
// 0..100 gives 10..109, and ZoomOut gives -10..111.
AxisRange StepAxis(AxisRange r, AxisStep step)
{
    const double a = r.min, b = r.max;
    AxisRange out;
    switch (step) {
    case AxisStep::ShiftDown:
        out.min = a - 0.1 * (b - a);
        out.max = b - 0.1 * (b - out.min);
        break;
    case AxisStep::ShiftUp:
        out.min = a + 0.1 * (b - a);
        out.max = b + 0.1 * (b - out.min);
        break;
    case AxisStep::ZoomIn:
        out.min = a + 0.1 * (b - a);
        out.max = b - 0.1 * (b - out.min);
        break;
    case AxisStep::ZoomOut:
        out.min = a - 0.1 * (b - a);
        out.max = b + 0.1 * (b - out.min);
        break;
    }
    return out;
}

// Anything not above 1, NaN included, gives 1. For 2.25, p is 1 and the first multiple reaching it
// is 5.
double NiceIndexStep(double raw)
{
    if (!(raw > 1)) return 1;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

// The tolerance keeps a raw value that is a round step plus rounding error, such as
// 2.0000000000001, from being pushed up to the next multiple.
double NiceStep(double raw)
{
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw * (1 - 1e-12)) return m * p;
    return 10 * p;
}

// Data 3..17 gives a raw step of 2.8, rounded up to 5, so the range is 0..20. A single value of 2
// is widened by 0.002 to 1.998..2.002, then snapped to steps of 0.001.
AxisRange FittedValueRange(double a, double b)
{
    if (b - a < 1e-9 * std::max(1.0, std::abs(a))) { // one value: a range around it
        const double d = std::max(std::abs(a) * 1e-3, 1e-3);
        a -= d;
        b += d;
    }
    const double step = NiceStep((b - a) / 5);
    return {std::floor(a / step) * step, std::ceil(b / step) * step};
}

// A count of 0 or 1 is treated as a last index of 1 and ends at 10. 50 points give a last index of
// 49, a step of NiceIndexStep(12.25) = 20, and the range 0..60.
AxisRange FittedIndexRange(std::int64_t count)
{
    const double last = double(std::max<std::int64_t>(count - 1, 1));
    const double step = NiceIndexStep(last / 4);
    return {0, std::max(std::ceil(last / step) * step, 10.0)};
}

// Tries ever larger round steps until one divides the length into a whole number of intervals.
// 0..20 takes step 2 with 10 intervals, so 11 ticks. 0..15 rejects 2 (7.5 intervals) and takes 5,
// so 4 ticks.
int TickCount(AxisRange r, bool automatic)
{
    const double length = r.max - r.min;
    if (!automatic || !(length > 0)) return 5;
    for (double step = NiceStep(length / 12); step <= length; step = NiceStep(step * 1.5)) {
        const double intervals = length / step;
        if (intervals <= 10.000001 && std::abs(intervals - std::round(intervals)) < 1e-6)
            return int(std::lround(intervals)) + 1;
    }
    return 5;
}

// Multiplies the step by ten until it is whole within a relative 1e-9, counting the
// multiplications. 0.25 is not whole at 0.25 or 2.5 but is at 25, so it gives 2.
int LabelDecimals(double step)
{
    if (!(step > 0) || !std::isfinite(step)) return 0;
    // the first digit of the step, then at most six more
    const int most = std::clamp(int(std::floor(-std::log10(step))) + 7, 0, 12);
    double scaled = step;
    for (int d = 0; d < most; ++d, scaled *= 10)
        if (std::abs(scaled - std::round(scaled)) <= 1e-9 * scaled) return d;
    return most;
}

QString LabelFormat(double step)
{
    return QStringLiteral("%.") + QString::number(LabelDecimals(step)) + QLatin1Char('f');
}

QString AxisLabel(double value, double step)
{
    // QString::asprintf, like the chart's axes, prints '.' whatever the locale
    return QString::asprintf(LabelFormat(step).toLatin1().constData(), value);
}

// Every entry whose text appears in the name adds its action, in table order. One name may give
// several actions, and a name matching none gives an empty list.
std::vector<ToolAction> ToolActions(QStringView name)
{
    static const struct {
        const char* part;
        ToolAction action;
    } kParts[] = {{"MGClear", ToolAction::Clear},     {"Left", ToolAction::Left},
                  {"Right", ToolAction::Right},       {"Up", ToolAction::Up},
                  {"Down", ToolAction::Down},         {"ZoomXIn", ToolAction::ZoomXIn},
                  {"ZoomXOut", ToolAction::ZoomXOut}, {"ZoomYIn", ToolAction::ZoomYIn},
                  {"ZoomYOut", ToolAction::ZoomYOut}, {"NoZoom", ToolAction::NoZoom},
                  {"Print", ToolAction::Print},       {"Save", ToolAction::Save}};
    std::vector<ToolAction> out;
    for (const auto& p : kParts)
        if (name.contains(QLatin1String(p.part))) out.push_back(p.action);
    return out;
}

// Series 0 must be non-null because it sets the rows and the X column. A later null series, or one
// with fewer points, leaves its cell empty between the tabs.
QByteArray TableText(const std::vector<const TSeriesData*>& series,
                     const std::function<QString(double)>& format)
{
    QByteArray out;
    const std::size_t n = series.size();
    if (n < 1 || n > 3 || !series[0]) return out;
    const TSeriesData& first = *series[0];
    for (std::int64_t i = 0; i < first.Count(); ++i) {
        out += QByteArray::number(static_cast<qlonglong>(first.X(i)));
        out += '=';
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0) out += '\t';
            const TSeriesData* s = series[k];
            if (s && i < s->Count()) out += format(double(s->Y(i))).toLatin1();
        }
        out += "\r\n";
    }
    return out;
}

QString DefaultFileName(const QString& stem, const QString& extension)
{
    return stem + QLatin1Char('-') +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('.') +
           extension;
}

} // namespace measure
