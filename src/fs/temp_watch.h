#pragma once
// Word of every temporary output name this process makes (fs/outputs.h), so that a
// process running work for another can tell it which files to remove should the work
// end abruptly.

#include <filesystem>
#include <functional>

namespace ruvo
{

// Called with every path temp_output_path makes, before the caller can create the
// file. Set once, before any output is written.
void watch_temp_outputs(std::function<void(const std::filesystem::path&)> made);

} // namespace ruvo
