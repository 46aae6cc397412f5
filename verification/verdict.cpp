/*
 * Judges verified points with float arithmetic: the tolerance is scaled by a pressure sensor's
 * error coefficient into a limit, the absolute error is compared with that limit (optionally with
 * U added as a guard band), and the test uncertainty ratio is tolerance over U after U is put in
 * the error's unit.
 */
#include "verification/verdict.h"

#include <cmath>
#include <limits>

namespace verification {

float ToleranceFactor(int kind, float errorCoefficient)
{
    // Kinds other than 0 and any coefficient that is NaN, infinite or ≤ 0 leave the tolerance
    // unscaled.
    if (kind != 0 || !std::isfinite(errorCoefficient) || !(errorCoefficient > 0)) return 1.0f;
    if (errorCoefficient <= 1) return errorCoefficient;
    // A coefficient above 1 divides by its whole part: 2.7 gives 1/2.
    return 1.0f / std::trunc(errorCoefficient);
}

float ConformityLimit(int kind, float tolerance, float errorCoefficient)
{
    const float c = ToleranceFactor(kind, errorCoefficient);
    // An unscaled tolerance is returned exactly, with no multiplication.
    if (c == 1.0f) return tolerance;
    // a divisor divides (0.5 / 3 is 0.1666…, not 0.5 × 0.333…)
    return errorCoefficient > 1 ? tolerance / std::trunc(errorCoefficient) : tolerance * c;
}

bool Conforms(float error, float limit, float uncertainty, DecisionRule rule)
{
    if (!std::isfinite(error) || !std::isfinite(limit)) return false;
    const float e = std::fabs(error);
    if (rule == DecisionRule::GuardBand) {
        // Under the guard band, an unknown or negative U never conforms.
        if (!std::isfinite(uncertainty) || uncertainty < 0) return false;
        // An error of -0.3 with U 0.1 against a limit of 0.5 gives 0.4 ≤ 0.5, so it conforms.
        return e + uncertainty <= limit;
    }
    return e <= limit;
}

float TestUncertaintyRatio(float tolerance, float uncertainty)
{
    if (!std::isfinite(uncertainty) || !(uncertainty > 0) || !std::isfinite(tolerance))
        return std::numeric_limits<float>::quiet_NaN();
    // The sign of the tolerance is ignored.
    return std::fabs(tolerance) / uncertainty;
}

float UncertaintyInErrorUnit(int kind, float uncertainty, float rangeLow, float rangeHigh)
{
    if (kind == 1) return uncertainty;
    const float span = std::fabs(rangeHigh - rangeLow);
    if (!std::isfinite(uncertainty) || !std::isfinite(span) || !(span > 0))
        return std::numeric_limits<float>::quiet_NaN();
    // U 0.02 over a 0..4 range becomes 0.5 % of the range.
    return uncertainty * 100.0f / span;
}

} // namespace verification
