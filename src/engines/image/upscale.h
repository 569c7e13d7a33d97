#pragma once
// Upscaling by 2 or 4 with a 4× super-resolution network that takes 112 × 112 windows:
// the picture is cut into 96-pixel tiles, each fed with an 8-pixel margin, and only the
// tile's own part of each result is kept. Alpha is enlarged on its own, bilinearly.

#include <cstdint>
#include <vector>

#include "inference/onnx_model.h"
#include "picture/picture.h"

namespace ruvo
{

inline constexpr InputShape kUpscaleModelInput{112, 112};
inline constexpr const char* kUpscaleFailed = "upscaling failed: ";
inline constexpr std::uint32_t kUpscaleLongestSide = 2000;

// The tile start offsets along an axis of `length` pixels (at least 1): 0, 96, 192, …,
// the last moved back so that the last tile ends at the edge.
std::vector<std::uint32_t> tile_origins(std::uint32_t length);

// The picture enlarged by `factor` (2 or 4): 8-bit RGB, or 8-bit RGBA when it has alpha.
// Throws EngineError::InvalidOptions for a picture longer than 2000 pixels on a side.
Picture upscale_image(OnnxModel& model, Picture picture, std::uint8_t factor);

} // namespace ruvo
