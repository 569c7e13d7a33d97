#pragma once
// Where things are on this system: the running program, the user's folders.

#include <filesystem>
#include <optional>

namespace ruvo {

// The running executable's path, links resolved.
std::optional<std::filesystem::path> executable_path();

}  // namespace ruvo
