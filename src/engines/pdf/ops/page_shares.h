#pragma once
// A worker's side of a job whose pages several workers draw at once and join into one
// output: the share runner its operation's row names (PdfOpTraits::page_sharing) draws the
// share the options carry (reading.h).

#include <optional>

#include "jobs/engine.h"

namespace ruvo
{

// The outputs of the share the job's options carry, drawn by its operation's share
// runner; nothing when they carry none, or when the operation draws its own share as it
// draws the whole (toImages). A share that names no part of its count is refused.
std::optional<JobOutputs> run_joined_page_share(const JobContext& context);

} // namespace ruvo
