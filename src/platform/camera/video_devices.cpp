#include "platform/camera/video_devices.h"

namespace ruvo
{

std::vector<VideoDevice> list_video_devices()
{
    return {};
}

} // namespace ruvo
