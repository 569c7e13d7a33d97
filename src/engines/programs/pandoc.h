#pragma once
// pandoc, the converter between text-document formats, run from the program folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/doc_format.h"

namespace ruvo
{

// pandoc's output format for the format ("markdown" for md, "plain" for txt).
std::string_view pandoc_writer(DocFormat format);
// pandoc's input format for a lower-case file extension; nothing when pandoc does not read it.
std::optional<std::string_view> pandoc_reader(std::string_view extension);

std::vector<std::string> pandoc_args(const std::filesystem::path& input, const std::filesystem::path& output,
                                     std::string_view reader, DocFormat target);
std::vector<std::string> pandoc_typst_args(const std::filesystem::path& input, const std::filesystem::path& output,
                                           const std::filesystem::path& media, std::string_view reader);

// Converts the input into the target's text format at the output path. Fails with the
// runner's errors (missing engine, "Pandoc failed: ...", the time limit, Cancelled).
void run_pandoc(const std::filesystem::path& input, const std::filesystem::path& output, std::string_view reader,
                DocFormat target, std::stop_token stop);

// Writes Typst markup for the input at the output path, with its pictures in the media
// folder. The markup names the pictures relative to itself, so Typst finds them from
// any project root that holds both.
void pandoc_to_typst(const std::filesystem::path& input, const std::filesystem::path& output,
                     const std::filesystem::path& media, std::string_view reader, std::stop_token stop);

// The largest input pandoc is given, in bytes. Beyond it pandoc.wasm runs for many
// minutes and then out of memory (see bench/README.md), so it is refused at once.
inline constexpr std::uintmax_t pandoc_input_limit = 8'000'000;

// Throws "This document is too large to convert ..." for an input over the limit.
void check_pandoc_input_size(const std::filesystem::path& input);
std::string too_large_message(std::uintmax_t size);

// Rewrites the string literals that start with the media folder's full path to start
// with its path relative to the markup's own folder. Typst reads a path that starts
// with "/" from its project root, not from the disk's root.
std::string relative_media_paths(std::string markup, const std::filesystem::path& markup_file,
                                 const std::filesystem::path& media);

} // namespace ruvo
