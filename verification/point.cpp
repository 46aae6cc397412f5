/*
 * Computes a point's error, its verdict through verdict.h, the pressure unit factor, and whether a
 * statistics window has settled. JudgeSettling first rules out a trend across the window, then
 * compares the spreads of its older and newer halves. The window overload unrolls the ring buffer
 * oldest first before running the same test.
 */
#include "verification/point.h"

#include "link/registers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace verification {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/// The width of a range, or NaN when it has none.
float Span(float low, float high)
{
    const float span = high - low;
    // Zero width counts as no range, so a percent error never divides by zero.
    return std::isfinite(span) && span != 0 ? span : kNaN;
}

/// The sample deviation of `count` readings (0 for fewer than two).
double Deviation(const float* x, int count)
{
    if (count < 2) return 0;
    double mean = 0;
    for (int i = 0; i < count; ++i)
        mean += double(x[i]);
    mean /= count;
    double squares = 0;
    for (int i = 0; i < count; ++i)
        squares += (double(x[i]) - mean) * (double(x[i]) - mean);
    return std::sqrt(squares / (count - 1));
}

} // namespace

float PointError(int kind, float measured, float reference, float rangeLow, float rangeHigh)
{
    if (!std::isfinite(measured) || !std::isfinite(reference)) return kNaN;
    if (kind == KindTemperature) return measured - reference;
    const float span = Span(rangeLow, rangeHigh);
    if (std::isnan(span)) return kNaN;
    // Measured 50.2 against reference 50 on a 0..100 range gives 0.2 %.
    return (measured - reference) / span * 100.0f;
}

PointVerdict JudgePoint(int kind, float error, float tolerance, float uncertainty, float rangeLow,
                        float rangeHigh, float errorCoefficient, DecisionRule rule)
{
    PointVerdict v;
    // The uncertainty is brought into the error's unit first, so the ratio and the decision
    // compare like with like.
    const float u = UncertaintyInErrorUnit(kind, uncertainty, rangeLow, rangeHigh);
    v.limit = ConformityLimit(kind, tolerance, errorCoefficient);
    v.ratio = TestUncertaintyRatio(tolerance, u);
    v.pass = Conforms(error, v.limit, u, rule);
    return v;
}

float RefUnitRatio(int unitIndex, float sensorUnitFactor)
{
    // An index outside the unit table, or a zero or non-finite sensor factor, leaves the reading
    // unscaled.
    if (unitIndex < 0 || unitIndex > 9 || !std::isfinite(sensorUnitFactor) || sensorUnitFactor == 0)
        return 1.0f;
    return devlink::kExtDeviceUnits[unitIndex].factorToKPa / sensorUnitFactor;
}

Settling JudgeSettling(const float* readings, int count, float tolerance)
{
    if (!std::isfinite(tolerance) || tolerance <= 0) return Settling::Unknown;
    if (!readings || count < kSettlingMinReadings) return Settling::TooFew;
    // the least-squares slope over the reading index, centred for accuracy
    const double centre = (count - 1) / 2.0;
    double mean = 0;
    for (int i = 0; i < count; ++i)
        mean += double(readings[i]);
    mean /= count;
    double sxy = 0, sxx = 0;
    for (int i = 0; i < count; ++i) {
        const double dx = i - centre;
        sxy += dx * (double(readings[i]) - mean);
        sxx += dx * dx;
    }
    // Slope times count − 1 is the change across the whole window: ten readings rising 0.01 each
    // give 0.09, under the share 0.1 of a tolerance of 1.
    const double trend = std::fabs(sxy / sxx) * (count - 1);
    const double share = double(kSettlingShare) * double(tolerance);
    // Written negated so that a NaN trend counts as drifting.
    if (!(trend < share)) return Settling::Drifting;
    // With an odd count the middle reading belongs to neither half: 11 readings compare 0–4 with
    // 6–10.
    const int half = count / 2;
    const double older = Deviation(readings, half);
    const double newer = Deviation(readings + (count - half), half);
    const double small = std::min(older, newer), large = std::max(older, newer);
    // The share term keeps two near-zero spreads from failing on their ratio alone.
    if (large > double(kSettlingSpreadRatio) * small + share) return Settling::Unsteady;
    return Settling::Settled;
}

Settling JudgeSettling(const measure::TStatistics& window, float tolerance)
{
    // A window size outside 1..capacity−1 falls back to the default.
    const int size = window.windowSize > 0 && window.windowSize < measure::kWindowCapacity
                         ? window.windowSize
                         : measure::kDefaultWindow;
    const int count = std::min<int>(window.count, size);
    // the ring's oldest reading is at the write position once it is full, at 0 before
    float readings[measure::kWindowCapacity];
    // Size 10, full, write position 3: the readings are taken from indices 3..9, then 0..2.
    const int first = window.full && count == size ? window.writePosition % size : 0;
    for (int i = 0; i < count; ++i)
        readings[i] = window.values[(first + i) % size];
    return JudgeSettling(readings, count, tolerance);
}

float ToleranceInReadingUnit(int kind, float tolerance, float rangeLow, float rangeHigh)
{
    if (kind == KindTemperature) return tolerance;
    // 0.5 % of a 0..1600 range is 8; no range gives NaN through Span.
    return tolerance * std::fabs(Span(rangeLow, rangeHigh)) / 100.0f;
}

} // namespace verification
