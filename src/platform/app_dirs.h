#pragma once
// Process-wide folders recorded once at start-up.

#include <filesystem>
#include <optional>

namespace ruvo
{

// The program's resource folder; set once (later calls are ignored).
void set_resource_dir(const std::filesystem::path& folder);
std::optional<std::filesystem::path> resource_dir();

} // namespace ruvo
