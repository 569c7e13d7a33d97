/*
 * Looks models up through callbacks that may be unbound; an empty callback counts as not
 * installed, so both functions then throw the same refusal.
 */
#include "jobs/model_need.h"

#include "core/error.h"

namespace ruvo
{

void refuse_missing_model(ModelId id, const ModelInstalledFn& installed)
{
    if (installed && installed(id)) return;
    throw model_missing_error(catalogue_entry(builtin_catalogue(), id));
}

std::filesystem::path model_file_or_refuse(ModelId id, const ModelFileFn& model_file)
{
    if (model_file) {
        if (auto path = model_file(id)) return *path;
    }
    throw model_missing_error(catalogue_entry(builtin_catalogue(), id));
}

} // namespace ruvo
