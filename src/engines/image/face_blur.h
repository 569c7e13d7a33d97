#pragma once
// Face blurring: an UltraFace detector (320 × 240 input) finds the faces, and each one,
// with a margin, is covered by a strong Gaussian blur.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "inference/onnx_model.h"
#include "picture/picture.h"

namespace ruvo
{

inline constexpr InputShape kFaceModelInput{240, 320};
inline constexpr const char* kFaceBlurFailed = "face blurring failed: ";

// A prior box: centre x, centre y, width, height, as fractions of the detector input.
using FacePrior = std::array<float, 4>;

// The detector's 4420 prior boxes, strides 8, 16, 32, 64, row by row, cell by cell.
std::vector<FacePrior> face_priors();

// A detection: its score and its box as fractions of the picture's width and height.
struct FaceBox {
    float score = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
};

// The boxes kept from the model's scores (two per prior) and offsets (four per prior):
// those scoring at least 0.6, best first, without any that overlaps a better one by an
// intersection over union of 0.3 or more. Throws EngineError "face blurring failed:
// unexpected model output" when the counts do not match the priors.
std::vector<FaceBox> decode_faces(const std::vector<FacePrior>& priors, const std::vector<float>& scores,
                                  const std::vector<float>& offsets);

// The pixels a kept box blurs: columns x0 to x1 − 1 and rows y0 to y1 − 1.
struct FaceRegion {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const FaceRegion&) const = default;
};

// The box widened on each side by 0.15 × its longer side and cut at the picture's edges,
// in pixels of a width × height picture; none when that leaves at most one pixel across.
std::optional<FaceRegion> face_region(const FaceBox& box, std::uint32_t width, std::uint32_t height);

// The blur's standard deviation for a region: 0.125 × its longer side, at least 6 pixels.
float face_blur_sigma(std::uint32_t width, std::uint32_t height);

struct FaceDetector {
    std::vector<FacePrior> priors;
    OnnxModel model;
};

// The picture with every kept face blurred (8-bit RGBA), or unchanged in its own layout
// when no face is found.
Picture blur_faces(FaceDetector& detector, Picture picture);

} // namespace ruvo
