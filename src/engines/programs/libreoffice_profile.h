#pragma once
// LibreOffice's private profile: the settings every run of ours starts with, whichever
// way soffice is started (one conversion, or a worker that serves many).

#include <filesystem>
#include <optional>
#include <string>

namespace ruvo
{

// The profile's settings file, "{profile}/user/registrymodifications.xcu".
std::filesystem::path libreoffice_settings_file(const std::filesystem::path& profile);

// The version of the LibreOffice installed in the folder as it notes it in a profile
// ("7.4"): its product version, from the settings it ships. Nothing when the folder
// does not tell.
std::optional<std::string> libreoffice_version(const std::filesystem::path& install_folder);

// The settings file's text with our settings in force: links that only the document
// vouches for are not followed, macros never run; with a version, LibreOffice's first
// start on the profile counts as done for it. Items of other settings are kept; a text
// that is not such a file is replaced by one with our settings only.
std::string with_locked_settings(const std::string& settings, const std::optional<std::string>& version = {});

// Creates the profile folder (private) when missing and puts our settings into its
// settings file, leaving the file alone when they are already there. The first start
// of the LibreOffice installed in `install_folder` counts as done: LibreOffice notes it
// only once it has shown a document and then written its settings, which a worker that
// is always killed rarely lives to do, and until it is noted every start on the profile
// does the first start's work again (seconds). Throws EngineError::Io.
void prepare_libreoffice_profile(const std::filesystem::path& profile, const std::filesystem::path& install_folder);

} // namespace ruvo
