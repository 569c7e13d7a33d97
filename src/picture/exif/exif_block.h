#pragma once
// The few things the image tools do with an EXIF block (the TIFF structure that starts
// with "II" or "MM"): read its orientation and mark it upright. Blocks come from
// outside, so every offset is checked against the block's length.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// The value of the orientation entry (tag 0x0112, type SHORT, count 1) of the block's
// first image directory, or nothing when there is no such entry or the block is damaged.
std::optional<unsigned> exif_orientation(std::string_view block);

// True when the block starts with a TIFF header whose first image directory lies wholly
// inside it; decoders hand back only such blocks.
bool exif_is_readable(std::string_view block);

// Sets that entry's value to 1 (upright), in the block's byte order, changing no other
// byte; a block without the entry, or whose value lies outside the block, stays as it is.
void exif_set_upright(std::string& block);

} // namespace ruvo
