/*
 * Holds the checks that operations run on their option values, and the throw that turns a broken
 * rule into an invalid-options error.
 */
#include "engines/pdf/ops/rules.h"

#include <sys/stat.h>

#include <string>

#include "core/error.h"
#include "text/utf8.h"

namespace ruvo::pdf_rules
{
void refuse(std::string_view message)
{
    throw EngineError::invalid_options(std::string(message));
}

bool is_blank(std::string_view text)
{
    return trim_space(text).empty();
}

bool longer_than(std::string_view text, std::size_t limit)
{
    return utf8_char_count(text) > limit;
}

bool has_line_break(std::string_view text)
{
    return text.find_first_of("\n\r") != std::string_view::npos;
}

bool is_fraction(float value)
{
    return within(value, 0.0F, 1.0F);
}

bool names_existing_file(const std::filesystem::path& path)
{
    struct stat info {
    };
    // A folder, a dangling link or a path that cannot be looked up gives false, without an error.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace ruvo::pdf_rules
