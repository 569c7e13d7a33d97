#pragma once
// What work reports as its progress while it cannot tell how far it is (a program that
// says nothing until it ends): the job reads as working, without a figure, and its
// progress goes to the interface as null.

#include <limits>

namespace ruvo
{

inline constexpr double kProgressWorking = std::numeric_limits<double>::quiet_NaN();

} // namespace ruvo
