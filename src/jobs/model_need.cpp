#include "jobs/model_need.h"

#include <string>

#include "error.h"

namespace ruvo
{

std::string_view model_label(ModelId id)
{
    switch (id) {
    case ModelId::SpeechStandard:
    case ModelId::SpeechBetter:
        return "speech model";
    case ModelId::Background:
        return "background model";
    case ModelId::Faces:
        return "face model";
    case ModelId::Upscale:
        return "upscaling model";
    case ModelId::Assistant:
        return "AI text model";
    }
    return "model";
}

void require_model(ModelId id, const ModelInstalledFn& installed)
{
    if (installed && installed(id)) return;
    throw EngineError::invalid_options("download the " + std::string(model_label(id)) + " first (it is needed once)");
}

}  // namespace ruvo
