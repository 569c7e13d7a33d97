#pragma once
// The pictures of a PDF written again, smaller, and put in place of the stored ones by
// qpdf: every stream that holds a picture gets the new data, so every page and form
// that shows it keeps naming it, and the pages' own content stays as it was.

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/pdf/compress/downscale_images.h"
#include "engines/pdf/qpdf_args.h"

namespace ruvo
{

// Writes the pictures of `input` again into `folder` (see pdfium::write_pictures_again)
// and returns the qpdf update ("--update-from-json") that puts them in place; none
// when no picture changes. Pictures that keep their stored data: stencils, pictures with
// a colour-key mask or a mask inside JPEG 2000 data, and those not smaller as JPEG.
std::optional<std::filesystem::path> picture_update(const std::filesystem::path& input,
                                                    const pdfium::PictureShrink& shrink,
                                                    const std::filesystem::path& folder, std::stop_token stop);

// The same pictures with, meanwhile, every Flate stream of `input` inflated and deflated
// again at level 9 on all processors, kept where that is smaller: one update for qpdf's
// compress run, which then does neither (see qpdf_compress_args). Nothing is done to the
// streams of a file that shows no picture.
PreparedStreams prepare_compression(const std::filesystem::path& input, const pdfium::PictureShrink& shrink,
                                    const std::filesystem::path& folder, std::stop_token stop);

// `input` with its pictures written again as `output` (no other compression); false,
// writing nothing, when no picture changes.
bool shrink_pdf_pictures(const std::filesystem::path& input, const std::filesystem::path& output,
                         const pdfium::PictureShrink& shrink, std::stop_token stop = {});

} // namespace ruvo
