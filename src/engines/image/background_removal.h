#pragma once
// Background removal: a salient-object network (320 × 320 input) predicts how much each
// pixel belongs to the subject; the prediction, stretched to 0 … 255 and enlarged to
// the picture, is multiplied into its alpha.

#include "inference/onnx_model.h"
#include "picture/picture.h"

namespace ruvo
{

inline constexpr InputShape kBackgroundModelInput{320, 320};
inline constexpr const char* kBackgroundRemovalFailed = "background removal failed: ";

// The picture as 8-bit RGBA with the background made transparent.
Picture remove_background(OnnxModel& model, Picture picture);

} // namespace ruvo
