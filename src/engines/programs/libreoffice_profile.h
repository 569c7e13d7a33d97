#pragma once
// LibreOffice's private profile: the settings every run of ours starts with, whichever
// way soffice is started (one conversion, or a worker that serves many).

#include <filesystem>
#include <string>

namespace ruvo
{

// The profile's settings file, "{profile}/user/registrymodifications.xcu".
std::filesystem::path libreoffice_settings_file(const std::filesystem::path& profile);

// The settings file's text with our settings in force: links that only the document
// vouches for are not followed, macros never run. Items of other settings are kept;
// a text that is not such a file is replaced by one with our settings only.
std::string with_locked_settings(const std::string& settings);

// Creates the profile folder (private) when missing and puts our settings into its
// settings file, leaving the file alone when they are already there. Throws EngineError::Io.
void prepare_libreoffice_profile(const std::filesystem::path& profile);

} // namespace ruvo
