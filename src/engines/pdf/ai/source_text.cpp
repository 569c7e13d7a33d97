#include "engines/pdf/ai/source_text.h"

#include <system_error>

#include "engines/pdf/ai/text_checks.h"

#include "engines/pdf/pdf_readings.h"
#include "fs/text_file.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{

std::string ai_source_text(const std::filesystem::path& input, std::stop_token stop)
{
    const std::string ext = input.extension().string();
    if (ascii_iequals(ext, ".md") || ascii_iequals(ext, ".txt")) {
        // No character takes more than four bytes, so a larger file is too long whatever it
        // holds, and is refused before it is read into memory.
        std::error_code no_size;
        if (const auto bytes = std::filesystem::file_size(input, no_size); !no_size && bytes > 4 * kAiMaxChars)
            refuse_too_long_text();
        return valid_utf8(read_text_file(input));
    }
    std::string text;
    bool first = true;
    for (const std::string& page : read_page_texts(input, std::move(stop))) {
        if (!first) text += "\n\n";
        first = false;
        text += page;
    }
    return text;
}

} // namespace ruvo
