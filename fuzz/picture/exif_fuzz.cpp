// Any bytes as an EXIF block: reading never goes outside it, and marking it upright
// changes at most the two bytes of the orientation value, after which it reads 1.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "picture/exif/exif_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string block(reinterpret_cast<const char*>(data), size);
    const auto orientation = ruvo::exif_orientation(block);
    (void)ruvo::exif_is_readable(block);
    std::string upright = block;
    ruvo::exif_set_upright(upright);
    if (upright.size() != block.size()) std::abort();
    if (!orientation) {
        if (upright != block) std::abort();
        return 0;
    }
    if (ruvo::exif_orientation(upright) != 1u) std::abort();
    std::size_t first = upright.size(), last = 0;
    for (std::size_t i = 0; i < upright.size(); ++i) {
        if (upright[i] == block[i]) continue;
        first = std::min(first, i);
        last = i;
    }
    if (first < upright.size() && last - first > 1) std::abort();
    return 0;
}
