#pragma once
// The rendering stage of a PDF/A copy: every page drawn to a picture in the work
// folder and its text read for the invisible layer, under one hold of the PDFium lock.

#include <filesystem>
#include <stop_token>
#include <vector>

#include "core/cancel.h"
#include "engines/pdf/pdfa/pdfa_source.h"
#include "engines/pdf/render/page_share.h"

namespace ruvo
{

inline constexpr int kPdfaDpi = 200;

// Writes p0001.jpg, p0002.jpg, ... (render_pages_jpeg at 200 dpi) of the pages of the
// share (all of them unless told) into `work` and answers those pages in order, each
// with its text runs grouped as for a text layer. `progress` hears n / pages of the
// share after its n-th page. A stop request ends the work with
// Cancelled before the next page; open and render failures pass through unchanged.
std::vector<PdfaPage> render_pdfa_pages(const std::filesystem::path& input, const std::filesystem::path& work,
                                        const ProgressFn& progress, std::stop_token stop, PageShare share = {});

} // namespace ruvo
