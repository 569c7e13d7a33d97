#include "engines/image/output_name.h"

#include <string_view>

#include "fs/paths.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kNamePlaceholder = "{name}";
constexpr std::string_view kNumberPlaceholder = "{n}";
constexpr std::string_view kForbidden = "<>:\"/\\|?*";

// Every occurrence, left to right; the inserted text is not searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The position from 1, with leading zeros to as many digits as `count` has.
std::string padded_number(std::size_t index, std::size_t count)
{
    const std::string number = std::to_string(index + 1);
    const std::size_t digits = std::to_string(count).size();
    return number.size() < digits ? std::string(digits - number.size(), '0') + number : number;
}

// Characters no file name may hold, on any of the systems the files may travel to,
// and the C0 and C1 control characters become "_".
std::string sanitised(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(text, i), 1);
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
        const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        const bool forbidden = length == 1 && kForbidden.find(text[i]) != std::string_view::npos;
        if (c0 || c1 || forbidden)
            out += '_';
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

bool only_blanks_and_full_stops(std::string_view text)
{
    std::string_view rest = trim_space(text);
    while (!rest.empty() && rest.back() == '.')
        rest = trim_space(rest.substr(0, rest.size() - 1));
    return rest.empty();
}

} // namespace

std::string image_output_name(const ImageOptions& options, std::size_t count, std::size_t index,
                              const std::filesystem::path& input)
{
    std::string stem = output_stem(input);
    if (!options.rename) return stem;
    std::string name = replace_all(*options.rename, kNamePlaceholder, stem);
    name = replace_all(std::move(name), kNumberPlaceholder, padded_number(index, count));
    name = sanitised(name);
    std::string_view kept = trim_space(name);
    while (!kept.empty() && kept.back() == '.')
        kept.remove_suffix(1);
    // Dropping the full stops can bare more white space (" . . " leaves ". "): a
    // pattern of nothing but blanks and full stops still names nothing.
    return only_blanks_and_full_stops(kept) ? stem : std::string(kept);
}

std::string combined_pdf_default_name()
{
    return "images";
}

} // namespace ruvo
