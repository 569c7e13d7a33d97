#pragma once
// Text recognition of a PDF shared by several workers at once, each drawing and
// recognising one run of the pages ("pageShare": {"part", "parts"} in the job's options,
// as toImages' shares name theirs) into a searchable PDF of those pages (and their
// text), in a folder of its own; once all have succeeded their pieces are joined in page
// order into the job's outputs.

#include <optional>
#include <vector>

#include "jobs/engine.h"

namespace ruvo
{

// A worker's side: the outputs of the share of an OCR job that the options name (none,
// or the searchable PDF of its pages and, when asked, their text), written into the
// job's output folder; nothing when the job is not such a share.
std::optional<JobOutputs> run_ocr_share(const JobContext& context);

// The job's side: the shares' outputs, in share order, joined into the job's outputs as
// one OCR of the whole PDF writes them. "the PDF has no pages" when no share had any.
JobOutputs join_ocr_shares(const JobContext& context, const std::vector<JobOutputs>& shares);

} // namespace ruvo
