/*
 * Updates a TStatistics record in one of two ways, skipping non-finite values. AddRunning folds
 * each value into a Welford mean and squared-deviation sum that cover everything since the reset.
 * AddWindow writes into a ring of the last N values and recomputes the sum, extremes, mean and
 * squared deviations from the window. Both variants finish through StoreDeviations.
 */
#include "base/statistics.h"

#include <cmath>

namespace measure {
namespace {

void StoreDeviations(TStatistics& s, int n)
{
    // Both callers pass n ≥ 1.
    s.populationDeviation = float(std::sqrt(s.sumOfSquares / double(n)));
    s.sampleDeviation = n > 1 ? float(std::sqrt(s.sumOfSquares / double(n - 1))) : 0.0f;
}

} // namespace

void Reset(TStatistics& s)
{
    s = TStatistics();
}

void AddRunning(TStatistics& s, float x)
{
    if (!std::isfinite(x)) return;
    const std::int32_t old = s.count;
    s.count = old + 1;
    // The first value after a reset sets both extremes.
    if (old == 0) {
        s.minimum = s.maximum = x;
    } else {
        if (x < s.minimum) s.minimum = x;
        if (x > s.maximum) s.maximum = x;
    }
    s.spread = float(double(s.maximum) - double(s.minimum));
    // Welford: the squared deviations are summed against the mean before and after this value,
    // which adds exactly this value's share of Σ(x − mean)² over all values so far.
    const double delta = double(x) - s.runningMean;
    s.runningMean += delta / double(s.count);
    // Example: feed 2, then 4. After 2: mean 2, sum 0. For 4: delta = 2, mean = 3, sum += 2·(4−3)
    // = 2. Population deviation = √(2/2) = 1; sample deviation = √2 ≈ 1.414.
    s.sumOfSquares += delta * (double(x) - s.runningMean);
    // Clamped because rounding could drive the sum slightly below 0, which sqrt would turn into
    // NaN.
    if (s.sumOfSquares < 0) s.sumOfSquares = 0;
    s.mean = float(s.runningMean);
    StoreDeviations(s, s.count);
    s.last = x;
}

void AddWindow(TStatistics& s, float x)
{
    if (!std::isfinite(x)) return;
    s.last = x;
    // The size is normalised on every call; 100 also falls back to 20.
    if (s.windowSize <= 0 || s.windowSize >= kWindowCapacity) s.windowSize = kDefaultWindow;
    const int N = s.windowSize;
    s.count += 1;
    int n = s.count;
    if (n > N) {
        n = N;
        s.full = 1;
    }
    // Once N slots have been written, the position wraps to 0 and overwrites the oldest value.
    if (s.writePosition >= N || s.writePosition < 0) s.writePosition = 0;
    s.values[s.writePosition] = x;
    s.writePosition += 1;

    // Until the ring is full, slots 0..n−1 are exactly the values written so far; slot order does
    // not matter for the sum or the extremes.
    s.sum = s.values[0];
    s.minimum = s.maximum = s.values[0];
    for (int i = 1; i < n; ++i) {
        const float v = s.values[i];
        s.sum += double(v);
        if (v < s.minimum) s.minimum = v;
        if (v > s.maximum) s.maximum = v;
    }
    s.spread = float(double(s.maximum) - double(s.minimum));
    const double mean = s.sum / double(n);
    s.mean = float(mean);
    s.sumOfSquares = 0;
    for (int i = 0; i < n; ++i) {
        const double d = double(s.values[i]) - mean;
        s.sumOfSquares += d * d;
    }
    StoreDeviations(s, n);
}

} // namespace measure
