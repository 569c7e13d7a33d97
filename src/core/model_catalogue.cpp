#include "core/model_catalogue.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/json_options.h"

namespace ruvo
{
namespace
{

// An entry whose digest is not filled in (taken from a verified copy of the published
// file) is refused by check_downloadable, so nothing unchecked is ever installed.
constexpr std::array<ModelEntry, 6> kBuiltin = {{
    {ModelId::SpeechStandard, "ggml-base.bin", 147951465, "speech model",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.bin", ""},
    {ModelId::SpeechBetter, "ggml-small.bin", 487601967, "speech model",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-small.bin", ""},
    {ModelId::Background, "u2netp.onnx", 4574861, "background model",
     "https://github.com/danielgatis/rembg/releases/download/v0.0.0/u2netp.onnx",
     "309c8469258dda742793dce0ebea8e6dd393174f89934733ecc8b14c76f4ddd8"},
    {ModelId::Faces, "ultraface-rfb-320.onnx", 1121822, "face model", "", ""},
    {ModelId::Upscale, "realesr-general-x4v3.onnx", 4866417, "upscaling model", "", ""},
    {ModelId::Assistant, "qwen2.5-1.5b-instruct-q4_k_m.gguf", 1117320736, "AI text model",
     "https://huggingface.co/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/main/qwen2.5-1.5b-instruct-q4_k_m.gguf", ""},
}};

constexpr std::array<std::string_view, 6> kNames = {"speechStandard", "speechBetter", "background",
                                                    "faces",          "upscale",      "assistant"};

bool is_sha256_hex(std::string_view digest)
{
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), lower_hex);
}

} // namespace

std::string_view model_id_name(ModelId id)
{
    return kNames.at(static_cast<std::size_t>(id));
}

std::optional<ModelId> parse_model_id(std::string_view name)
{
    for (const ModelId id : kAllModels) {
        if (model_id_name(id) == name) return id;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& json, ModelId id)
{
    json = std::string(model_id_name(id));
}

ModelId model_id_from_json(const nlohmann::json& json)
{
    if (!json.is_string()) {
        throw std::invalid_argument(std::string("invalid type: ") + json.type_name() + ", expected a model name");
    }
    const auto& name = json.get_ref<const std::string&>();
    if (const auto parsed = parse_model_id(name)) return *parsed;
    throw std::invalid_argument(json_options::unknown_variant_text(name, kNames));
}

void from_json(const nlohmann::json& json, ModelId& id)
{
    try {
        id = model_id_from_json(json);
    } catch (const std::invalid_argument& error) {
        throw nlohmann::json::type_error::create(302, error.what(), &json);
    }
}

ModelCatalogue builtin_catalogue()
{
    return kBuiltin;
}

const ModelEntry& catalogue_entry(ModelCatalogue catalogue, ModelId id)
{
    for (const ModelEntry& entry : catalogue) {
        if (entry.id == id) return entry;
    }
    throw EngineError::message("the model catalogue has no entry for " + std::string(model_id_name(id)));
}

void check_downloadable(const ModelEntry& entry)
{
    if (!entry.url.starts_with("https://") || !is_sha256_hex(entry.sha256)) {
        throw EngineError::message("the " + std::string(entry.label) +
                                   " cannot be downloaded by this version of the app: its download address or "
                                   "checksum is not known, and it is never installed unchecked (" +
                                   std::string(entry.file_name) + ")");
    }
}

EngineError model_missing_error(const ModelEntry& entry)
{
    return EngineError::invalid_options("download the " + std::string(entry.label) + " first (it is needed once)");
}

} // namespace ruvo
