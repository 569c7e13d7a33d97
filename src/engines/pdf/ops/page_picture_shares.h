#pragma once
// A presentation of a PDF (toSlides) and its PDF/A copy (toPdfa) drawn by several
// workers at once, each drawing one run of the pages (the share its parent handed it, as
// toImages' and the recognition's workers are handed theirs; page_shares.h takes it) into a folder
// of its own: the page pictures and a list of them ("pages.json"; for a PDF/A copy with
// each page's size and text). Once all have succeeded the pages are joined in order into
// the one output that one worker drawing them all would write.

#include <filesystem>
#include <optional>
#include <vector>

#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/pdfa/pdfa_source.h"
#include "engines/pdf/render/page_share.h"
#include "engines/pdf/slides/slide_pictures.h"
#include "jobs/engine.h"

namespace ruvo
{

// A worker's side: the pages of the share of a toSlides or toPdfa job (`options`), drawn
// into the job's output folder, the list of them the one output.
JobOutputs run_page_picture_share(const PdfOptions& options, PageShare share, const JobContext& context);

// The job's side: the shares' pages, in share order, joined into the job's output as one
// toSlides or toPdfa of the whole PDF writes it.
JobOutputs join_page_picture_shares(const JobContext& context, const std::vector<JobOutputs>& shares);

// The presentation of `pictures`, one slide each, in the job's output folder.
std::filesystem::path write_slides(const PdfRun& job, const std::vector<SlidePicture>& pictures);

// The PDF/A copy of `pages`, whose pictures are in `work`, set by Typst in the job's
// output folder. "the PDF has no pages" when there are none.
std::filesystem::path write_pdfa_copy(const PdfRun& job, const std::filesystem::path& work,
                                      const std::vector<PdfaPage>& pages);

} // namespace ruvo
