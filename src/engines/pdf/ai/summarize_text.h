#pragma once
// A Markdown summary of a document by the on-device assistant model.

#include <filesystem>
#include <stop_token>
#include <string>

#include "core/cancel.h"
#include "engines/pdf/pdf_options.h"
#include "jobs/model_need.h"

namespace ruvo
{

// A text that fits one chunk is summarised in one run. A longer one is summarised chunk
// by chunk; the partial summaries are combined in groups of 8 while they are too long
// together for one prompt (a few passes at most), then once more into the answer.
// Progress: 0.05 once the text is read, then 0.05 + 0.95 × i / (n + 1) after chunk i of n.
// Fails with the errors of ai_source_text, check_ai_text, the model check and run_llm,
// or Cancelled before a chunk once the job is stopped; the work folder goes in any case.
std::string summarize_text(const std::filesystem::path& input, SummaryLength length, const ModelFileFn& model_file,
                           const ProgressFn& progress, std::stop_token stop);

} // namespace ruvo
