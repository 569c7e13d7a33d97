#pragma once

#include <array>

#include "engines/pdf/pdfium/page_edit.h"

namespace ruvo
{

// The media box trimmed by the margins (percent of its own size: top, right, bottom,
// left), whichever way round its corners were stored; always a proper rectangle.
pdfium::PageBox cropped_box(const pdfium::PageBox& media, const std::array<float, 4>& margins);

} // namespace ruvo
