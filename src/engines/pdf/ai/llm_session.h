#pragma once
// The model runs of one AI operation: the assistant model's file, one work folder that
// every run shares one after the other and that goes with the session whatever the
// outcome, the stop request and the operation's progress.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>

#include "core/cancel.h"
#include "fs/outputs.h"
#include "jobs/model_need.h"

namespace ruvo
{

// Reading the text is the first 5 % of an AI operation; the model's work is the rest.
// Reports 0.05 + 0.95 × done.
void report_ai_progress(const ProgressFn& progress, double done);

class LlmSession
{
  public:
    // Refuses with "download the AI text model first (it is needed once)" when the model
    // is not installed; EngineError::Io when no work folder can be made.
    LlmSession(const ModelFileFn& model_file, const ProgressFn& progress, std::stop_token stop);

    // The model's answer to the prompt, at most `tokens` long.
    std::string ask(const std::string& prompt, std::uint32_t tokens) const;
    // Cancelled once the job has been stopped: checked before each chunk.
    void stop_if_cancelled() const;
    void report(double done) const { report_ai_progress(progress_, done); }

  private:
    std::filesystem::path model_;
    WorkDir work_;
    const ProgressFn& progress_;
    std::stop_token stop_;
};

} // namespace ruvo
