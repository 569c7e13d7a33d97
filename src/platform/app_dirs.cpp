#include "platform/app_dirs.h"

#include <mutex>

namespace ruvo
{
namespace
{

std::once_flag resource_dir_once;
std::optional<std::filesystem::path> resource_dir_value;

} // namespace

void set_resource_dir(const std::filesystem::path& folder)
{
    std::call_once(resource_dir_once, [&] { resource_dir_value = folder; });
}

std::optional<std::filesystem::path> resource_dir()
{
    // Written only inside call_once, so a reader after it sees the final value.
    return resource_dir_value;
}

} // namespace ruvo
