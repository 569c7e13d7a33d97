#pragma once
// Pictures made and judged by programs other than ours (ImageMagick, libheif's and
// libavif's tools, libwebp's, poppler's), so the image engine is tried on real files.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::testing
{

// Runs a tool found on PATH with the arguments; fails the test (and throws) when it does
// not exit with 0. Answers its standard output.
std::string run_tool(const std::string& program, const std::vector<std::string>& args);

// `convert` with the arguments, the last one being the picture to write.
std::filesystem::path magick(const std::vector<std::string>& args);

// ImageMagick's `identify -format` of one picture (the first frame).
std::string identify(const std::filesystem::path& picture, const std::string& format);

} // namespace ruvo::testing
