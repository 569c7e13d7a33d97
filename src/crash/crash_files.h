#pragma once
// Crash files: when the program dies of an uncaught exception, std::terminate or a
// fatal signal, a short scrubbed text file named by the UTC time is left in the
// crashes folder, and the handling that was in place before goes on. The file's
// first line says what happened; the native frames of the failing thread follow
// (module file names and offsets, and names where the module exports them).

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// Records the crashes folder (only the first call counts) and installs the
// terminate handler and the fatal-signal handlers, once per process. Nothing is
// created until a crash happens.
void install_panic_hook(const std::filesystem::path& crash_dir);
// The recorded crashes folder, when the setup hook recorded one.
std::optional<std::filesystem::path> crash_dir();

// Writes one crash file named by the UTC time into the recorded folder, creating
// the folder; a crash in the same millisecond as another gets "_1", "_2"... after
// the time. Async-signal-safe; failures are ignored.
void write_crash_file(std::string_view text, const std::timespec& utc);

// "YYYYmmdd-HHMMSS.mmm.txt" for the UTC time.
std::string crash_file_name(const std::timespec& utc);

} // namespace ruvo
