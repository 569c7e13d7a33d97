#pragma once
// The models a job may need, and the check enqueue_jobs makes before any job exists.
// The model store answers whether a model is installed; until it is bound, none is.

#include <functional>
#include <string_view>

namespace ruvo
{

enum class ModelId { SpeechStandard, SpeechBetter, Background, Faces, Upscale, Assistant };

// The words the refusal uses: "speech model", "background model"...
std::string_view model_label(ModelId id);

// Answers whether a model's file is installed. Bound by the model store at start-up.
using ModelInstalledFn = std::function<bool(ModelId)>;

// Throws EngineError::InvalidOptions "download the {label} first (it is needed once)"
// when the model is not installed.
void require_model(ModelId id, const ModelInstalledFn& installed);

}  // namespace ruvo
