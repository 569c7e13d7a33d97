#include "jobs/model_need.h"

#include <string>

#include "error.h"

namespace ruvo
{

void refuse_missing_model(ModelId id, const ModelInstalledFn& installed)
{
    if (installed && installed(id)) return;
    const auto& entry = catalogue_entry(builtin_catalogue(), id);
    throw EngineError::invalid_options("download the " + std::string(entry.label) + " first (it is needed once)");
}

}  // namespace ruvo
