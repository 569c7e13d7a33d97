/*
 * Computes window titles, visible frames and work areas from property values that the caller has
 * already fetched. Rectangle edges are worked out in 64 bits and narrowed only at the end, so
 * extreme values are clamped instead of wrapping. Missing or malformed properties lead to a
 * fallback or to no result, not to an exception thrown here.
 */
#include "platform/x11/ewmh.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Latin-1 byte values are the code points themselves. The cast matters where char is signed: byte
// 0xE9 would otherwise be -23 instead of U+00E9.
std::string latin1_to_utf8(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes)
        append_utf8(text, static_cast<unsigned char>(c));
    return text;
}

std::int32_t clamp_to_int32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

std::string window_title(const std::optional<std::string>& net_wm_name, const std::optional<std::string>& wm_name,
                         bool wm_name_is_latin1)
{
    // A name that is set but empty does not count, so WM_NAME still gets its turn.
    if (net_wm_name && !net_wm_name->empty()) return valid_utf8(*net_wm_name);
    if (!wm_name) return {};
    return wm_name_is_latin1 ? latin1_to_utf8(*wm_name) : valid_utf8(*wm_name);
}

std::optional<ScreenRect> visible_frame(const ScreenRect& client, std::span<const long> frame_extents,
                                        std::span<const long> gtk_frame_extents)
{
    // For a client at 100,50 of 800 by 600 with frame extents 1, 1, 30, 1, the edges become 99,
    // 901, 20 and 651: a frame of 802 by 631.
    std::int64_t left = client.x, top = client.y;
    std::int64_t right = left + client.width, bottom = top + client.height;
    if (frame_extents.size() == 4) {
        left -= frame_extents[0];
        right += frame_extents[1];
        top -= frame_extents[2];
        bottom += frame_extents[3];
    }
    if (gtk_frame_extents.size() == 4) {
        left += gtk_frame_extents[0];
        right -= gtk_frame_extents[1];
        top += gtk_frame_extents[2];
        bottom -= gtk_frame_extents[3];
    }
    // Must precede the casts below, where a negative size would turn into a huge unsigned one.
    if (right <= left || bottom <= top) return std::nullopt;
    const auto max_size = std::int64_t{std::numeric_limits<std::uint32_t>::max()};
    return ScreenRect{clamp_to_int32(left), clamp_to_int32(top),
                      static_cast<std::uint32_t>(std::min(right - left, max_size)),
                      static_cast<std::uint32_t>(std::min(bottom - top, max_size))};
}

bool listable_window(std::string_view title, const ScreenRect& frame)
{
    return !trim_space(title).empty() && frame.width >= 2 && frame.height >= 2;
}

std::optional<ScreenRect> desktop_work_area(std::span<const long> workareas, std::span<const long> current_desktop)
{
    const long desktop = current_desktop.empty() ? 0 : current_desktop[0];
    // Checked before the cast, which would turn a negative index into a huge one.
    if (desktop < 0) return std::nullopt;
    const auto first = static_cast<std::size_t>(desktop) * 4;
    // Desktop 1 uses values 4 to 7, so the list needs at least eight.
    if (first + 4 > workareas.size()) return std::nullopt;
    const long width = workareas[first + 2], height = workareas[first + 3];
    if (width <= 0 || height <= 0) return std::nullopt;
    return ScreenRect{clamp_to_int32(workareas[first]), clamp_to_int32(workareas[first + 1]),
                      static_cast<std::uint32_t>(std::min<long>(width, std::numeric_limits<std::int32_t>::max())),
                      static_cast<std::uint32_t>(std::min<long>(height, std::numeric_limits<std::int32_t>::max()))};
}

ScreenRect monitor_work_area(const std::optional<ScreenRect>& desktop_area, const ScreenRect& monitor)
{
    if (!desktop_area) return monitor;
    // With a work area at 0,32 of 3840 by 1048, a monitor at 1920,0 of 1920 by 1080 keeps 1920,32
    // of 1920 by 1048.
    return intersect(*desktop_area, monitor).value_or(monitor);
}

} // namespace ruvo
