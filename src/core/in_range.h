#pragma once
// The range test of the option rules.

#include <cmath>

namespace ruvo
{

// Both ends included; NaN and infinities are never inside.
inline bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace ruvo
