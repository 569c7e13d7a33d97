#pragma once
// Whole files in and out, for the text and data files the engines hand to programs
// and read back. (Outputs the user sees go through outputs.h.)

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo
{

// Writes the text's bytes to the file, creating it or truncating it. Throws EngineError::Io.
void write_text_file(const std::filesystem::path& path, std::string_view text);
// The whole file as bytes. Throws EngineError::Io.
std::string read_text_file(const std::filesystem::path& path);
// The file's first `limit` bytes, fewer when it is shorter. Throws EngineError::Io.
std::string read_file_start(const std::filesystem::path& path, std::size_t limit);

} // namespace ruvo
