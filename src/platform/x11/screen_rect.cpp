/*
 * Takes the larger of the two near edges and the smaller of the two far edges on each axis; what
 * lies between them is the overlap.
 */
#include "platform/x11/screen_rect.h"

#include <algorithm>

namespace ruvo
{

std::optional<ScreenRect> intersect(const ScreenRect& a, const ScreenRect& b)
{
    // 64-bit edges: x + width can pass the 32-bit range.
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right = std::min(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom = std::min(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    // A rectangle without width or height ends here too. Past this test both differences are
    // positive and no larger than either input's size, so they fit 32 bits.
    if (right <= left || bottom <= top) return std::nullopt;
    return ScreenRect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

} // namespace ruvo
