// Due dates and drift: pure functions on dates and event lists (the register window and lorikctl
// draw and print what they give).
#pragma once

#include "history/types.h"

#include <QDate>

#include <vector>

namespace history {

/// The next due date: `last` plus `intervalMonths` calendar months, the day kept where the month
/// has it, else its last day (31 Jan + 1 month = 28/29 Feb). Null when `last` is null or the
/// interval is not above 0.
QDate NextDue(const QDate& last, int intervalMonths);

enum class DueState : int { None = 0, Ok = 1, Soon = 2, Overdue = 3 };
/// Overdue when `due` is before `today`; Soon when it is within `soonDays` days (today included);
/// Ok later; None for a null date.
DueState ClassifyDue(const QDate& due, const QDate& today, int soonDays);

/// One point of the drift chart: an as-found (or single) event's largest |error|, with the sign of
/// that error, and the tolerance it was judged against.
struct DriftPoint {
    RowId eventId = 0;
    QDateTime whenUtc;
    double error = 0;     ///< the point's error of largest magnitude (signed), in `unit`
    double tolerance = 0; ///< its permissible error (the point's limit when set, else tolerance)
    QString unit;
};

/// The drift series of an instrument's effective events (History order): one point per as-found or
/// single event that has points (as-left events show the adjustment, not the drift), oldest first.
std::vector<DriftPoint> DriftSeries(const std::vector<Event>& events);

/// A least-squares line through |error| against time (days from the first point).
struct Trend {
    bool valid = false;       ///< at least two points at distinct times
    double slopePerDay = 0;   ///< change of |error| per day
    double intercept = 0;     ///< |error| at the first point's time
    QDateTime origin;         ///< the first point's time
    /// |error| the line gives at `when`.
    double At(const QDateTime& when) const;
};
Trend FitTrend(const std::vector<DriftPoint>& series);

/// The date the trend reaches `tolerance` (above 0), after the last point: null when the line
/// does not rise, is not valid, or is already beyond it at the last point (then `*already` true).
QDate ToleranceCrossing(const Trend& trend, double tolerance, const QDateTime& after, bool* already = nullptr);

/// The tolerance of a drift series (the smallest of its points' tolerances above 0; 0 when none).
double SeriesTolerance(const std::vector<DriftPoint>& series);

} // namespace history
