#pragma once
// Changing a picture's pixel layout, the way every codec here expects it: depths scale
// to the full range of the new depth (16 to 8 bits rounds, floats are clamped to 0..1),
// grey spreads to three equal colours, colour becomes grey by its Rec. 709 luma, an
// added alpha is opaque and a dropped alpha is simply left out.

#include "picture/picture.h"

namespace ruvo
{

// The same picture in `layout`; a copy even when the layout already matches.
Picture convert_picture(const Picture& picture, PixelLayout layout);

// The picture in `layout`, moved through unchanged when it already has it.
Picture into_layout(Picture picture, PixelLayout layout);

} // namespace ruvo
