#pragma once
// A plain-text translation of a document by the on-device assistant model.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/cancel.h"
#include "jobs/model_need.h"

namespace ruvo
{

// The document translated chunk by chunk into the language (one of TRANSLATION_LANGUAGES),
// the translations joined by blank lines. The language is checked after the text and
// before the model. Progress: 0.05 once the text is read, then 0.05 + 0.95 × i / n after
// chunk i of n. Fails as summarize_text does, or with "choose a language from the list".
std::string translate_text(const std::filesystem::path& input, std::string_view language, const ModelFileFn& model_file,
                           const ProgressFn& progress, std::stop_token stop);

} // namespace ruvo
