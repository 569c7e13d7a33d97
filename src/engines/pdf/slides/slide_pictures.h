#pragma once
// Every page of a PDF as one JPEG picture in memory, the pictures of a presentation.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "engines/pdf/render/page_share.h"

namespace ruvo
{

struct SlidePicture {
    std::string jpeg; // a complete JPEG file
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixels per point a page `width_points` wide is drawn at: 150 dpi, but never
// much more than 2000 pixels across, which bounds the memory every picture holds.
float slide_render_scale(float width_points);

// Renders every page of the share (all of them unless told) in order as RGB JPEG of
// quality 88, holding the PDFium lock throughout, and tells `progress` the fraction of
// the share's pages done after each one. A stop request ends the work with Cancelled
// before the next page. A PDF without pages, or a share without any, gives no pictures.
std::vector<SlidePicture> render_slide_pictures(const std::filesystem::path& input, const ProgressFn& progress,
                                                std::stop_token stop, PageShare share = {});

} // namespace ruvo
