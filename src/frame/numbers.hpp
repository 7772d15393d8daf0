// Number conversions shared by the operations that take pixel sizes and boxes as doubles.
#pragma once

#include <climits>
#include <cmath>

namespace orvo {

// C `round` (halves away from zero) truncated to int. NaN gives 0 and values beyond the int
// range give INT_MIN or INT_MAX, where a plain cast would be undefined.
inline int round_to_int(double value)
{
    if (std::isnan(value)) return 0;
    const double r = std::round(value);
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(r);
}

}  // namespace orvo
