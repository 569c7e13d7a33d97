#pragma once
// The pieces the operations' value rules are made of.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/in_range.h"

namespace ruvo::pdf_rules
{

// Throws EngineError::InvalidOptions with the message.
[[noreturn]] void refuse(std::string_view message);

// Empty or only white space.
bool is_blank(std::string_view text);
// Limits are in characters as the user sees them, not bytes.
bool longer_than(std::string_view text, std::size_t limit);
bool has_line_break(std::string_view text);

// Within 0 to 1: a place on the page as a fraction of its size.
bool is_fraction(float value);

// A regular file (or a link to one) is at the path.
bool names_existing_file(const std::filesystem::path& path);

} // namespace ruvo::pdf_rules
