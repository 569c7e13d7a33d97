#pragma once
// Crash files: when the program dies of an uncaught exception, std::terminate or a
// fatal signal, a short scrubbed text file named by the UTC time is left in the
// crashes folder, and the handling that was in place before goes on. The file's
// first line says what happened; the native frames of the failing thread follow
// (module file names and offsets, and the function's name where the module exports it
// or, for the program's own functions, where its executable's symbol table has it).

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

// The crash file's text with each frame's function name as C++ writes it: the handler
// that writes the frames cannot demangle ("(_ZN4ruvo4stepEv+0x1f)" becomes
// "(ruvo::step()+0x1f)"). Other text stays as it is.
std::string readable_frame_names(std::string_view text);

// "YYYYmmdd-HHMMSS.mmm.txt" for the UTC time.
std::string crash_file_name(const std::timespec& utc);

} // namespace ruvo
