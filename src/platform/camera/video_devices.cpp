/*
 * Lists the cameras by scanning /dev for "videoN" names, sorting them by number and asking each
 * device's driver what it is. A node that cannot be opened or queried, or that does not capture
 * video, is left out without an error.
 */
#include "platform/camera/video_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>

namespace ruvo
{
namespace
{

// The number in "videoN", or nothing for other names.
std::optional<unsigned> device_number(const std::string& name)
{
    constexpr std::string_view kPrefix = "video";
    if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    unsigned number = 0;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    // The whole rest must be a number that fits: "video10" gives 10, while "video2x" stops early
    // and is refused.
    if (error != std::errc() || end != last) return std::nullopt;
    return number;
}

// The card name of a device that captures video, or nothing.
std::optional<std::string> capture_card_name(const std::filesystem::path& path)
{
    // Opening fails for a node this user may not access, which then counts as no camera.
    const int device = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (device < 0) return std::nullopt;
    v4l2_capability capability{};
    int result = 0;
    do {
        result = ::ioctl(device, VIDIOC_QUERYCAP, &capability);
    } while (result < 0 && errno == EINTR);
    ::close(device);
    if (result < 0) return std::nullopt;
    // A device node carries one function of its card: metadata nodes share the card's
    // name but do not capture pictures.
    const std::uint32_t caps =
        (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? capability.device_caps : capability.capabilities;
    // The flags tested are those of this node when the driver reports them, otherwise those of the
    // whole card.
    if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0) return std::nullopt;
    const auto* card = reinterpret_cast<const char*>(capability.card);
    // The length is bounded by the array, in case the name fills it without a terminating zero.
    return std::string(card, ::strnlen(card, sizeof capability.card));
}

} // namespace

std::vector<VideoDevice> list_video_devices()
{
    std::vector<std::pair<unsigned, std::filesystem::path>> nodes;
    std::error_code error;
    // The error code overloads keep an unreadable directory from throwing; the scan just ends with
    // what it has.
    for (std::filesystem::directory_iterator it("/dev", error), end; !error && it != end; it.increment(error)) {
        if (const auto number = device_number(it->path().filename().string())) nodes.emplace_back(*number, it->path());
    }
    // Pairs compare by number first, so video2 comes before video10, which sorting by name would
    // reverse.
    std::sort(nodes.begin(), nodes.end());
    std::vector<VideoDevice> devices;
    for (const auto& [number, path] : nodes) {
        if (auto name = capture_card_name(path)) devices.push_back({std::move(*name), path});
    }
    return devices;
}

} // namespace ruvo
