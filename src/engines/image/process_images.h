#pragma once
// The image engine: the input pictures of one job (or of the PDF toolkit's picture
// operations) made into output files, one per input, or one PDF of them all.

#include <filesystem>
#include <vector>

#include "core/cancel.h"
#include "engines/image/image_options.h"
#include "jobs/model_need.h"
#include "picture/pictures_pdf.h"

namespace ruvo
{

// Writes the outputs into `output_dir` (an existing folder) under free names and answers
// their paths in input order. Progress: per picture (i + 0.5) / n after its finishing
// steps and (i + 1) / n once written; for one combined PDF 0.95 × (i + 1) / n per page
// and 1 once written. Cancellation is checked before each picture, after the finishing
// steps of each (one file per picture only), and before the written file gets its name;
// a cancelled call throws EngineError::Cancelled and leaves no temporary file. The first
// error ends the call; files already written for earlier pictures stay. Synchronous:
// runs on the caller's thread. The steps that run a network find its file through
// `model_file`.
//
// A rename pattern's "{n}" numbers the pictures from `numbering`: the first input's
// place among all the pictures being numbered, and their count (0: these inputs alone).
// A batch queued as one job per picture numbers each job's picture by its place in the
// batch.
struct PictureNumbering {
    std::size_t first_index = 0;
    std::size_t count = 0;
};
std::vector<std::filesystem::path> process_images(const std::vector<std::filesystem::path>& inputs,
                                                  const std::filesystem::path& output_dir, const ImageOptions& options,
                                                  const ProgressFn& progress, const CancelFn& cancelled,
                                                  const ModelFileFn& model_file, PictureNumbering numbering = {});

// The pictures as one PDF, a page each, with no other step: the image engine as the PDF
// toolkit's picture operations use it. Behaves as process_images with the options
// {"format": "pdf", "pdfMode": "combined", "quality": request.quality}.
std::filesystem::path pictures_to_pdf(const PicturesPdfRequest& request);

} // namespace ruvo
