#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engines/pdf/ops/run.h"
#include "engines/pdf/render/page_share.h"
#include "engines/programs/tesseract.h"

namespace ruvo
{

// Makes the input (a PDF, or any other file taken as one picture) searchable: every
// page drawn to a picture, each picture recognised by Tesseract into a one-page PDF
// carrying its text, and those joined into "{stem} (searchable).pdf" in the job's
// output folder; with also_text the recognised text too, as "{stem} (text).txt".
// The next page is drawn while earlier ones are recognised, the drawing and the
// Tesseracts side by side between them as many as the processors of the share as it is at
// each page (thread_share()), and the pages are joined in page order. Progress: 0.15 × the
// share of pages drawn plus 0.8 × the share recognised, so 0.15 + 0.8 × k / M once all
// M are drawn. A failed page stops the others and is the error reported. The work
// folder goes whatever the outcome; a stop request kills the running programs.
std::vector<std::filesystem::path> ocr_to_searchable_pdf(const PdfRun& job, const std::filesystem::path& input,
                                                         const std::vector<OcrLanguage>& languages, bool also_text);

// The recognition of ocr_to_searchable_pdf without the joining, of the share's pages of a
// PDF only (all of them unless told): each page's one-page PDF "o0001.pdf", "o0002.pdf",
// ... in `folder`, with its text beside it ("o0001.txt") when asked, answered in page
// order; none for a share without pages. Its Tesseracts and its drawing are the share's
// part of the processors, in proportion to its pages of the document's.
std::vector<std::filesystem::path> recognise_pages(const PdfRun& job, const std::filesystem::path& input,
                                                   const std::vector<OcrLanguage>& languages, bool also_text,
                                                   PageShare share, const std::filesystem::path& folder);

// The texts Tesseract wrote beside the pages' PDFs, in order; a text that is missing or
// not UTF-8 adds nothing.
std::string recognised_text(const std::vector<std::filesystem::path>& pages);

// Whether the input's pages are drawn before they are recognised (a PDF), rather than
// the input recognised as one picture.
bool ocr_draws_pages(const std::filesystem::path& input);

// The searchable PDFs of consecutive pages joined in order into "{stem} (searchable).pdf"
// (a single one copied as it is), and the text, when given, as "{stem} (text).txt".
// Refuses an empty list: "the PDF has no pages".
std::vector<std::filesystem::path> write_searchable(const PdfRun& job, const std::vector<std::filesystem::path>& pdfs,
                                                    const std::optional<std::string>& text);

} // namespace ruvo
