#pragma once
// The video capture devices (webcams and the like) of the machine, from /dev/video*.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo
{

struct VideoDevice {
    std::string name;           // the driver's card name, as a recording names the camera
    std::filesystem::path path; // the device file FFmpeg's v4l2 input opens
};

// The devices that capture video, in device-number order; an empty list when there
// are none or they cannot be read.
std::vector<VideoDevice> list_video_devices();

} // namespace ruvo
