#pragma once
// Text recognition of a PDF shared by several workers at once, each drawing and
// recognising one run of the pages (the share its parent handed it, as toImages' workers
// are handed theirs; page_shares.h takes it) into a searchable PDF per page (and its
// text), in a folder of its own; once all have succeeded the pages are joined in order
// into the job's outputs, as one worker recognising them all would write them.

#include <optional>
#include <vector>

#include "engines/pdf/pdf_options.h"
#include "engines/pdf/render/page_share.h"
#include "jobs/engine.h"

namespace ruvo
{

// A worker's side: the pages of the share of the OCR job `op`, recognised into the job's
// output folder as recognise_pages writes them, their PDFs the outputs.
JobOutputs run_ocr_share(const OcrOp& op, PageShare pages, const JobContext& context);

// The job's side: the shares' pages, in share order, joined into the job's outputs as
// one OCR of the whole PDF, with the job's options `op`, writes them. "the PDF has no
// pages" when no share had any.
JobOutputs join_ocr_shares(const OcrOp& op, const JobContext& context, const std::vector<JobOutputs>& shares);

} // namespace ruvo
