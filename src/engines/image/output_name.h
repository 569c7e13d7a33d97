#pragma once
// The names image outputs are written under (without extension).

#include <cstddef>
#include <filesystem>
#include <string>

#include "engines/image/image_options.h"

namespace ruvo
{

// The input's stem, or the rename pattern with {name} (the stem) and then {n} (the
// input's position from 1, zero-padded to the digits of `count`) filled in, characters
// no file name may hold replaced by "_", blanks trimmed and trailing full stops dropped;
// a pattern that leaves nothing gives the stem. Never fails.
std::string image_output_name(const ImageOptions& options, std::size_t count, std::size_t index,
                              const std::filesystem::path& input);

// The name of a combined PDF made of no pictures at all.
std::string combined_pdf_default_name();

} // namespace ruvo
