#include "engines/programs/pandoc.h"

#include <array>
#include <charconv>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "engines/programs/typst.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "platform/sandbox.h"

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

// Embedding a page's resources, pandoc leaves out a relative picture it cannot find but
// fails the whole run on an absolute one (a path or a file: address). A run sees only its
// staged folder, so such a picture is left out beforehand: its description stands in for
// it, as where pandoc writes a format that cannot embed a missing picture.
constexpr std::string_view unreachable_pictures_filter = R"(function Image(image)
  local path = image.src:match("^file://(.*)$") or image.src
  if path:sub(1, 1) ~= "/" then return nil end
  local file = io.open(path, "rb")
  if file then
    file:close()
    return nil
  end
  return image.caption
end
)";

void run(const std::vector<std::string>& args, std::stop_token stop)
{
    ProgramService::pandoc().run(args, pandoc_time_limit, std::move(stop));
}

void add_resource_path(std::vector<std::string>& args, const fs::path& input)
{
    if (input.has_parent_path()) args.push_back("--resource-path=" + input.parent_path().native());
}

// The pandoc service, once the input is known not to be too large for it.
ProgramService& service_for(const fs::path& input)
{
    check_pandoc_input_size(input);
    return ProgramService::pandoc();
}

// One run's own folder below the service's staging folder: the input and the pictures
// it names copied into "in", the output written into "out". pandoc sees nothing else,
// so whatever else a document names is not there to be read. Removed when dropped.
class StagedPandocRun
{
  public:
    StagedPandocRun(const fs::path& input, const fs::path& output)
        : staged_(service_for(input)), folder_(staged_.path())
    {
        input_ = folder_ / "in" / input.filename();
        output_ = folder_ / "out" / output.filename();
        fs::create_directories(folder_ / "out");
        fs::create_directories(folder_ / "in");
        std::error_code missing;
        // A file that cannot be read is left for pandoc to name in its own words.
        fs::copy_file(input, input_, missing);
        const fs::path beside = fs::absolute(input).parent_path();
        for (const fs::path& picture : pictures_beside(input)) {
            fs::create_directories((folder_ / "in" / picture).parent_path());
            fs::copy_file(beside / picture, folder_ / "in" / picture);
        }
    }

    const fs::path& input() const { return input_; }
    const fs::path& output() const { return output_; }
    // Where the media folder is staged: beside the staged output as the real one is beside the output.
    fs::path media(const fs::path& output, const fs::path& media) const
    {
        const fs::path relative = media.lexically_relative(output.parent_path());
        const bool below = !relative.empty() && !relative.native().starts_with("..");
        return output_.parent_path() / (below ? relative : media.filename());
    }

  private:
    StagedRun staged_;
    fs::path folder_;
    fs::path input_;
    fs::path output_;
};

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
    const StagedPandocRun staged(input, output);
    std::vector<std::string> args = pandoc_args(staged.input(), staged.output(), reader, target);
    if (target == DocFormat::html) {
        const fs::path filter = staged.output().parent_path() / ".unreachable-pictures.lua";
        write_text_file(filter, unreachable_pictures_filter);
        args.insert(args.begin(), "--lua-filter=" + filter.native());
    }
    run(args, std::move(stop));
    copy_onto(staged.output(), output);
}

void pandoc_to_typst(const fs::path& input, const fs::path& output, const fs::path& media, std::string_view reader,
                     std::stop_token stop)
{
    const StagedPandocRun staged(input, output);
    const fs::path staged_media = staged.media(output, media);
    run(pandoc_typst_args(staged.input(), staged.output(), staged_media, reader), std::move(stop));
    std::string markup = read_text_file(staged.output());
    std::error_code error;
    if (fs::exists(staged_media, error)) {
        // The markup names the pictures relative to itself, so they may move with it.
        markup = relative_media_paths(std::move(markup), staged.output(), staged_media);
        fs::copy(staged_media, media, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) throw EngineError::io(error);
    }
    write_text_file(output, markup);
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
