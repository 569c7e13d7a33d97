#pragma once
// A Gaussian blur of an 8-bit picture, with the kernel length fixed from the standard
// deviation: n = trunc(max(2 × ((sigma − 0.8) / 0.3 + 1) + 1, 3)), made odd.

#include <vector>

#include "picture/picture.h"

namespace ruvo
{

int gaussian_kernel_length(float sigma);
// The n weights exp(−((i − n / 2) / sigma)² / 2), divided by their sum.
std::vector<float> gaussian_kernel(float sigma);

// Blurs every channel (alpha too) along rows then columns in 32-bit floats, repeating
// the edge pixels outward; each result is rounded half away from zero. 8-bit layouts only.
Picture gaussian_blur(const Picture& picture, float sigma);

} // namespace ruvo
