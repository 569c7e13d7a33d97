#pragma once
// Every page of a PDF as one picture file: "{stem} p01.png" and so on.

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "engines/pdf/render/to_images_options.h"

namespace ruvo
{

// "{stem} p{n}" with n zero-padded to the digits of the page count, at least 2.
std::string page_image_name(const std::string& stem, int page_number, int page_count);

// Renders every page of the options' share at options.dpi and writes each picture to a free name in
// `output_dir` as soon as it is encoded (PNG as encode_png writes it, or JPEG at
// quality 90). Pages are encoded on worker threads while the next pages are drawn,
// a few at a time; they are written in page order on the calling thread.
// Blocking: runs on the blocking pool and holds the PDFium lock throughout.
// `progress` gets the fraction of the share written after each page. A stop request ends the
// work with Cancelled before the next page is drawn, or instead of giving the
// picture being written its final name; the pictures already written stay, as they do
// after a failure. A page that fails to load or draw still lets the pages before it be
// written. Returns the written paths in page order; the pages are
// named by their number in the whole document, whichever share draws them.
std::vector<std::filesystem::path> render_pages_to_images(const std::filesystem::path& input,
                                                          const std::filesystem::path& output_dir,
                                                          const ToImagesOptions& options, const ProgressFn& progress,
                                                          std::stop_token stop);

} // namespace ruvo
