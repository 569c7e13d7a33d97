#include "engines/programs/pandoc.h"

#include <array>
#include <charconv>

#include "core/error.h"
#include "engines/programs/pandoc_service.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/typst.h"
#include "fs/text_file.h"

namespace ruvo
{

std::string_view pandoc_writer(DocFormat format)
{
    switch (format) {
    case DocFormat::md:
        return "markdown";
    case DocFormat::txt:
        return "plain";
    default:
        return doc_format_extension(format);
    }
}

std::optional<std::string_view> pandoc_reader(std::string_view extension)
{
    if (extension == "md" || extension == "markdown" || extension == "txt") return "markdown";
    if (extension == "html" || extension == "htm") return "html";
    for (std::string_view same : {"docx", "odt", "epub", "rtf"}) {
        if (extension == same) return same;
    }
    return std::nullopt;
}
namespace fs = std::filesystem;
namespace
{

using namespace std::chrono_literals;

constexpr auto pandoc_time_limit = 600s;

void run(const fs::path& input, const std::vector<std::string>& args, std::stop_token stop)
{
    check_pandoc_input_size(input);
    PandocService::shared().run(args, pandoc_time_limit, std::move(stop));
}

void add_resource_path(std::vector<std::string>& args, const fs::path& input)
{
    if (input.has_parent_path()) args.push_back("--resource-path=" + input.parent_path().native());
}

} // namespace

std::vector<std::string> pandoc_args(const fs::path& input, const fs::path& output, std::string_view reader,
                                     DocFormat target)
{
    std::vector<std::string> args = {"-f",           std::string(reader), "-t", std::string(pandoc_writer(target)),
                                     "--standalone", "--sandbox"};
    if (target == DocFormat::html) args.emplace_back("--embed-resources");
    add_resource_path(args, input);
    args.insert(args.end(), {"-o", path_arg(output), path_arg(input)});
    return args;
}

std::vector<std::string> pandoc_typst_args(const fs::path& input, const fs::path& output, const fs::path& media,
                                           std::string_view reader)
{
    std::vector<std::string> args = {
        "-f", std::string(reader), "-t", "typst", "--standalone", "--sandbox", "--extract-media=" + media.native(),
        "-V", "papersize=a4"};
    add_resource_path(args, input);
    args.insert(args.end(), {"-o", path_arg(output), path_arg(input)});
    return args;
}

void run_pandoc(const fs::path& input, const fs::path& output, std::string_view reader, DocFormat target,
                std::stop_token stop)
{
    run(input, pandoc_args(input, output, reader, target), std::move(stop));
}

void pandoc_to_typst(const fs::path& input, const fs::path& output, const fs::path& media, std::string_view reader,
                     std::stop_token stop)
{
    run(input, pandoc_typst_args(input, output, media, reader), std::move(stop));
    std::error_code error;
    if (!fs::exists(media, error)) return; // no pictures, nothing refers to the folder
    std::string markup = read_text_file(output);
    std::string relative = relative_media_paths(markup, output, media);
    if (relative != markup) write_text_file(output, relative);
}

void check_pandoc_input_size(const fs::path& input)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(input, error);
    if (error || size <= pandoc_input_limit) return; // pandoc names a file it cannot read itself
    throw EngineError::message(too_large_message(size));
}

std::string too_large_message(std::uintmax_t size)
{
    std::array<char, 32> megabytes{};
    const auto end = std::to_chars(megabytes.data(), megabytes.data() + megabytes.size(),
                                   static_cast<double>(size) / 1e6, std::chars_format::fixed, 1)
                         .ptr;
    return "This document is too large to convert (" + std::string(megabytes.data(), end) + " MB); the limit is " +
           std::to_string(pandoc_input_limit / 1'000'000) + " MB.";
}

std::string relative_media_paths(std::string markup, const fs::path& markup_file, const fs::path& media)
{
    const fs::path base = markup_file.parent_path();
    const fs::path relative = media.lexically_relative(base.empty() ? fs::path(".") : base);
    if (relative.empty() || relative.native().starts_with("..")) return markup;
    // Both prefixes as the markup spells them inside a string literal, without the closing quote.
    std::string from = typst_string(media.native() + "/");
    from.pop_back();
    std::string to = typst_string(relative.native() + "/");
    to.pop_back();
    for (std::size_t at = markup.find(from); at != std::string::npos; at = markup.find(from, at + to.size())) {
        markup.replace(at, from.size(), to);
    }
    return markup;
}

} // namespace ruvo
