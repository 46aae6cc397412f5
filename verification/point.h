// The arithmetic of one verified point, by verification kind: its error, the unit of its
// uncertainty against the error, and the factor that brings a pressure reference's reading into the
// unit of the sensor under test. The verdict itself is verdict.h's one rule.
#pragma once

#include "base/statistics.h"
#include "verification/verdict.h"

namespace verification {

/// The verification kinds of the procedure (the items of cb_TypePov).
enum Kind : int {
    KindPressure = 0,    ///< a pressure sensor against a pressure reference
    KindTemperature = 1, ///< a temperature sensor against the reference thermometer
    KindSecondary = 2,   ///< a secondary instrument against the signal the calibrator emulates
};

/// Error of a point: kind 1 in °C (measured − reference); the other kinds in % of the range
/// (measured − reference) / (rangeHigh − rangeLow) × 100. NaN when a value is missing or, for
/// kinds 0 and 2, the range has no width.
float PointError(int kind, float measured, float reference, float rangeLow, float rangeHigh);

/// The verdict of a point, the limit and the test uncertainty ratio it was judged with.
struct PointVerdict {
    float limit = 0; ///< tolerance × the error coefficient of a pressure sensor
    float ratio = 0; ///< tolerance / U in the error's unit; NaN when U is unknown
    bool pass = false;
};

/// Judges a point: `error` and `tolerance` in the error's unit, `uncertainty` as the budget gives
/// it (see verdict.h's UncertaintyInErrorUnit).
PointVerdict JudgePoint(int kind, float error, float tolerance, float uncertainty, float rangeLow,
                        float rangeHigh, float errorCoefficient, DecisionRule rule);

/// The factor applied to a pressure reference's reading: factor(u) / sensorUnitFactor, with the
/// factors of the reference's unit table, when `unitIndex` is 0..9 and the sensor's factor is a
/// number other than 0; 1 otherwise (an unknown unit, -333 still pending).
float RefUnitRatio(int unitIndex, float sensorUnitFactor);

/// Whether the readings of a statistics window have settled enough to give a point: a slow
/// output (a lagging transmitter after a new value) still moving through the window makes its
/// spread, and so the point's uncertainty, larger than the instrument's own.
enum class Settling {
    Unknown,  ///< no tolerance to judge against
    TooFew,   ///< fewer than kSettlingMinReadings readings
    Drifting, ///< the trend over the window is kSettlingShare of the tolerance or more
    Unsteady, ///< the spread of the newer half of the window differs from that of the older half
    Settled,
};
/// Readings a window needs before it is judged.
inline constexpr int kSettlingMinReadings = 10;
/// The share of the tolerance the trend over the window must stay below (and the spreads of the
/// window's halves may differ by beyond their ratio).
inline constexpr float kSettlingShare = 0.1f;
/// How many times larger the spread of one half of the window may be than that of the other.
inline constexpr float kSettlingSpreadRatio = 2.0f;

/// Judges readings (oldest first) against `tolerance`, in their unit. The trend is the
/// least-squares slope per reading × the window's length (count − 1 intervals); the spreads are
/// the sample deviations of the older and the newer half.
Settling JudgeSettling(const float* readings, int count, float tolerance);
/// The same over a window (AddWindow) of the statistics.
Settling JudgeSettling(const measure::TStatistics& window, float tolerance);
/// True for the states that say "wait" (too few, drifting, unsteady).
inline bool NotSettled(Settling s)
{
    return s == Settling::TooFew || s == Settling::Drifting || s == Settling::Unsteady;
}

/// A tolerance in the unit of the readings: kind 1 in °C as it is; the other kinds' tolerance,
/// in % of the range, times |rangeHigh − rangeLow| / 100. NaN when there is no range.
float ToleranceInReadingUnit(int kind, float tolerance, float rangeLow, float rangeHigh);

} // namespace verification
