#pragma once
// The check enqueue_jobs makes before any job exists: every model a job needs must
// be installed. The model store answers whether one is; until it is bound, none is.

#include <functional>

#include "core/model_catalogue.h"

namespace ruvo
{

// Answers whether a model's file is installed. Bound to the model store at start-up.
using ModelInstalledFn = std::function<bool(ModelId)>;

// Throws EngineError::InvalidOptions "download the {label} first (it is needed once)"
// when the model is not installed.
void refuse_missing_model(ModelId id, const ModelInstalledFn& installed);

} // namespace ruvo
