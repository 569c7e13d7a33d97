#pragma once
// A worker's side of a job whose pages several workers draw at once: the share its parent
// handed it (JobContext::page_share) drawn by the share runner its operation's row names
// (PdfOpTraits::page_sharing), or, for an operation that draws its share as it draws the
// whole (toImages), by the operation itself.

#include <optional>

#include "jobs/engine.h"

namespace ruvo
{

// The outputs of the share the worker was handed; nothing when it was handed none, or
// when its operation shares no pages. A share that names no part of its count is refused.
std::optional<JobOutputs> run_joined_page_share(const JobContext& context);

} // namespace ruvo
