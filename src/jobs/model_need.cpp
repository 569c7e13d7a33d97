#include "jobs/model_need.h"

#include "core/error.h"

namespace ruvo
{

void refuse_missing_model(ModelId id, const ModelInstalledFn& installed)
{
    if (installed && installed(id)) return;
    throw model_missing_error(catalogue_entry(builtin_catalogue(), id));
}

} // namespace ruvo
