/*
 * Ties the model file, work folder and stop request together, so that a caller passes only a
 * prompt and a token limit.
 */
#include "engines/pdf/ai/llm_session.h"

#include "core/error.h"
#include "engines/programs/llama.h"

namespace ruvo
{
namespace
{

constexpr double kTextShare = 0.05;

} // namespace

void report_ai_progress(const ProgressFn& progress, double done)
{
    if (progress) progress(kTextShare + (1.0 - kTextShare) * done);
}

// model_ is initialised before work_, so a missing model refuses first. progress_ is a reference:
// the caller's function must outlive the session.
LlmSession::LlmSession(const ModelFileFn& model_file, const ProgressFn& progress, std::stop_token stop)
    : model_(model_file_or_refuse(ModelId::Assistant, model_file)), progress_(progress), stop_(std::move(stop))
{
}

std::string LlmSession::ask(const std::string& prompt, std::uint32_t tokens) const
{
    return run_llm(model_, work_.path(), prompt, tokens, stop_);
}

void LlmSession::stop_if_cancelled() const
{
    if (stop_.stop_requested()) throw EngineError::cancelled();
}

} // namespace ruvo
