/*
 * Pure date and drift calculations. They give due dates and their state, a worst-error point per
 * event, a least-squares line through those magnitudes and the date that line reaches a tolerance.
 * DriftSeries feeds FitTrend and SeriesTolerance, whose results go to ToleranceCrossing.
 */
#include "history/analysis.h"

#include <cmath>

namespace history {

QDate NextDue(const QDate& last, int intervalMonths)
{
    if (!last.isValid() || intervalMonths <= 0) return {};
    return last.addMonths(intervalMonths); // keeps the day, or the month's last day
}

DueState ClassifyDue(const QDate& due, const QDate& today, int soonDays)
{
    if (!due.isValid()) return DueState::None;
    if (due < today) return DueState::Overdue;
    // Example: today 1 Mar, due 15 Mar and soonDays 30 give 14 days, so Soon. A due date equal to
    // today gives 0, which is also Soon when soonDays is not negative.
    if (today.daysTo(due) <= soonDays) return DueState::Soon;
    return DueState::Ok;
}

std::vector<DriftPoint> DriftSeries(const std::vector<Event>& events)
{
    std::vector<DriftPoint> series;
    for (const Event& e : events) {
        if (e.stage == Stage::AsLeft || e.withdrawn || e.points.empty()) continue;
        DriftPoint d;
        d.eventId = e.id;
        d.whenUtc = e.performedUtc;
        bool first = true;
        for (const Point& p : e.points) {
            if (!std::isfinite(p.error)) continue;
            // Strict > keeps the earlier point when magnitudes are equal. The first finite error
            // is always taken, and an event whose errors are all non-finite adds no point.
            if (first || std::fabs(p.error) > std::fabs(d.error)) {
                d.error = p.error;
                d.tolerance = p.limit > 0 ? p.limit : p.tolerance;
                d.unit = p.errorUnit;
                first = false;
            }
        }
        if (!first) series.push_back(d);
    }
    return series;
}

double Trend::At(const QDateTime& when) const
{
    const double days = origin.msecsTo(when) / 86400000.0;
    return intercept + slopePerDay * days;
}

Trend FitTrend(const std::vector<DriftPoint>& series)
{
    Trend t;
    if (series.size() < 2) return t;
    t.origin = series.front().whenUtc;
    double sx = 0, sy = 0;
    const double n = double(series.size());
    std::vector<double> xs;
    for (const DriftPoint& p : series) {
        // x is fractional days from the first point. Example: |error| 0.1 at day 0 and 0.3 at day
        // 10 give mx 5, my 0.2, sxx 50 and sxy 1, so the slope is 0.02 per day and the intercept
        // 0.1.
        xs.push_back(t.origin.msecsTo(p.whenUtc) / 86400000.0);
        sx += xs.back();
        sy += std::fabs(p.error);
    }
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        sxx += (xs[i] - mx) * (xs[i] - mx);
        sxy += (xs[i] - mx) * (std::fabs(series[i].error) - my);
    }
    if (!(sxx > 0)) return t; // every point at one time
    t.slopePerDay = sxy / sxx;
    t.intercept = my - t.slopePerDay * mx;
    t.valid = std::isfinite(t.slopePerDay) && std::isfinite(t.intercept);
    return t;
}

QDate ToleranceCrossing(const Trend& trend, double tolerance, const QDateTime& after, bool* already)
{
    if (already) *already = false;
    if (!trend.valid || !(tolerance > 0)) return {};
    if (trend.At(after) >= tolerance) {
        if (already) *already = true;
        return {};
    }
    if (!(trend.slopePerDay > 0)) return {};
    // With that example trend and tolerance 0.5, days = 0.4 / 0.02 = 20 after the origin. The line
    // rises and is below the tolerance at `after`, so this date lies after it.
    const double days = (tolerance - trend.intercept) / trend.slopePerDay; // from the origin
    if (days > 365.0 * 1000) return {}; // not within any horizon that means anything
    const QDateTime when = trend.origin.addMSecs(qint64(std::ceil(days * 86400000.0)));
    return when.toUTC().date();
}

double SeriesTolerance(const std::vector<DriftPoint>& series)
{
    double t = 0;
    for (const DriftPoint& p : series)
        if (p.tolerance > 0 && (t == 0 || p.tolerance < t)) t = p.tolerance;
    return t;
}

} // namespace history
