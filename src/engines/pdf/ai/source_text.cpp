#include "engines/pdf/ai/source_text.h"

#include "engines/pdf/text/page_text.h"
#include "fs/text_file.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{

std::string ai_source_text(const std::filesystem::path& input, std::stop_token stop)
{
    const std::string ext = input.extension().string();
    if (ascii_iequals(ext, ".md") || ascii_iequals(ext, ".txt")) return valid_utf8(read_text_file(input));
    std::string text;
    bool first = true;
    for (const std::string& page : page_texts(input, std::move(stop))) {
        if (!first) text += "\n\n";
        first = false;
        text += page;
    }
    return text;
}

} // namespace ruvo
