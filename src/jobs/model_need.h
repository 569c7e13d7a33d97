#pragma once
// The check enqueue_jobs makes before any job exists: every model a job needs must
// be installed. The model store answers whether one is; until it is bound, none is.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/model_catalogue.h"

namespace ruvo
{

// Answers whether a model's file is installed. Bound to the model store at start-up.
using ModelInstalledFn = std::function<bool(ModelId)>;

// The path of a model's file when it is installed, else none. Bound to the model store
// at start-up and handed to the engines that run models.
using ModelFileFn = std::function<std::optional<std::filesystem::path>(ModelId)>;

// Throws EngineError::InvalidOptions "download the {label} first (it is needed once)"
// when the model is not installed.
void refuse_missing_model(ModelId id, const ModelInstalledFn& installed);

// The installed model's file, or the same refusal when there is none (or no store is bound).
std::filesystem::path model_file_or_refuse(ModelId id, const ModelFileFn& model_file);

} // namespace ruvo
