#pragma once
// The text the AI operations work on.

#include <filesystem>
#include <stop_token>
#include <string>

namespace ruvo
{

// A ".md" or ".txt" file (any letter case) read as UTF-8, invalid bytes replaced;
// anything else read as a PDF, its page texts joined with a blank line, empty pages
// included. EngineError::Io when a text file cannot be read; the PDF text layer's
// errors for a PDF.
std::string ai_source_text(const std::filesystem::path& input, std::stop_token stop);

} // namespace ruvo
