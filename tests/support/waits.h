#pragma once

#include <chrono>

namespace ruvo::testing
{

// How long a test waits for something that is meant to happen: far above the normal
// time, since a reply that takes milliseconds on a quiet machine can take tens of
// seconds on a busy one. A wait on the event returns as soon as it comes, so the limit
// only decides how long a real failure takes to be reported. A limit that is itself
// the behaviour under test (a time-out the program enforces) keeps its own margin.
inline constexpr std::chrono::seconds kEventLimit{90};

// How long a test waits for real work to end: a conversion, an encode, a recognition,
// or a program the test makes its fixtures with.
inline constexpr std::chrono::seconds kJobLimit{600};

} // namespace ruvo::testing
