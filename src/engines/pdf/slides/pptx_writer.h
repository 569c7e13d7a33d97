#pragma once
// The presentation file: one slide per picture, the first picture's shape giving
// every slide's size.

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "engines/pdf/slides/slide_pictures.h"

namespace ruvo
{

// Creates (or truncates) the file and writes the whole package into it. No pictures
// fail with "the PDF has no pages" before the file is touched; a file that cannot be
// made or written gives EngineError::Io.
void write_pptx_from_pages(const std::vector<SlidePicture>& pictures, const std::filesystem::path& path);

// "could not write the PowerPoint file: {reason}".
EngineError pptx_write_error(std::string_view reason);

} // namespace ruvo
