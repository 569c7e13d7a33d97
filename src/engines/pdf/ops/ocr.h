#pragma once

#include <filesystem>
#include <vector>

#include "engines/pdf/ops/run.h"
#include "engines/programs/tesseract.h"

namespace ruvo
{

// Makes the input (a PDF, or any other file taken as one picture) searchable: every
// page drawn to a picture, each picture recognised by Tesseract into a one-page PDF
// carrying its text, and those joined into "{stem} (searchable).pdf" in the job's
// output folder; with also_text the recognised text too, as "{stem} (text).txt".
// Pages are drawn on a thread of their own while earlier ones are recognised, as many
// side by side as there are processors, and joined in page order. Progress: 0.15 × the
// share of pages drawn plus 0.8 × the share recognised, so 0.15 + 0.8 × k / M once all
// M are drawn. A failed page stops the others and is the error reported. The work
// folder goes whatever the outcome; a stop request kills the running programs.
std::vector<std::filesystem::path> ocr_to_searchable_pdf(const PdfRun& job, const std::filesystem::path& input,
                                                         const std::vector<OcrLanguage>& languages, bool also_text);

} // namespace ruvo
