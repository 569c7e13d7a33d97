#pragma once
// Where the programs that come with the application, and those of the system, are found.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// The folders searched for programs, in order: $RUVO_BIN_DIR, the resource folder,
// the executable's folder, then the folders of $PATH. Worked out afresh on every call.
std::vector<std::filesystem::path> bin_dirs();

// The program file for `name`, or EngineError::Message with the engine-missing text.
std::filesystem::path find_program(std::string_view name);
// The folders a PATH value names, in order. Empty and relative entries are left out:
// they would make the answer depend on the working folder.
std::vector<std::filesystem::path> path_folders(std::string_view path_env);
// The first program file `name` in the folders of $PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view name);
// "{folder}/{name}/{relative}" for the first program folder that holds that file.
std::filesystem::path find_in_bin_dirs(std::string_view name, const std::filesystem::path& relative);

// "The {name} engine is missing. ...": the text of a program found nowhere.
std::string engine_missing_message(std::string_view name);

} // namespace ruvo
