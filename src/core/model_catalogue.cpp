/*
 * Holds the built-in table of downloadable models and converts model ids to and from their JSON
 * names. Parsing searches the same names that writing uses, so the two directions agree. A bad
 * name becomes std::invalid_argument, which from_json turns into the JSON library's own error.
 * Catalogue entries are looked up by id, and check_downloadable refuses one without a checked
 * source.
 */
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

// Each address names one fixed revision of the published file, so its digest cannot drift.
constexpr std::array<ModelEntry, 6> kBuiltin = {{
    {ModelId::SpeechStandard, "ggml-base.bin", 147951465, "speech model",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-base.bin",
     "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
    {ModelId::SpeechBetter, "ggml-small.bin", 487601967, "speech model",
     "https://huggingface.co/ggerganov/whisper.cpp/resolve/5359861c739e955e79d9a303bcbc70fb988958b1/ggml-small.bin",
     "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"},
    {ModelId::Background, "u2netp.onnx", 4574861, "background model",
     "https://github.com/danielgatis/rembg/releases/download/v0.0.0/u2netp.onnx",
     "309c8469258dda742793dce0ebea8e6dd393174f89934733ecc8b14c76f4ddd8"},
    {ModelId::Faces, "ultraface-rfb-320.onnx", 1121822, "face model",
     "https://huggingface.co/Arm/ultraface-rfb-320-onnx-raspberry/resolve/43df978324197a69e6d2ed09a5c80afbb7e2d039/"
     "ultraface-rfb-320_raspberry_onnx_original.onnx",
     "360f8c2d9c070f0a8d28b2bf6b3a3ec5ad69625618796f049908522e2275cd4a"},
    {ModelId::Upscale, "realesr-general-x4v3.onnx", 4866417, "upscaling model",
     "https://huggingface.co/CoderViking/realesr-general-x4v3-onnx/resolve/c6a971706797c7502945a2b4c4274fce4900d4ab/"
     "realesr-general-x4v3.onnx",
     "1940a93ee08283a0a7286183186357b1688fe9fa8ede74604b424586aaddf112"},
    {ModelId::Assistant, "qwen2.5-1.5b-instruct-q4_k_m.gguf", 1117320736, "AI text model",
     "https://huggingface.co/Qwen/Qwen2.5-1.5B-Instruct-GGUF/resolve/91cad51170dc346986eccefdc2dd33a9da36ead9/"
     "qwen2.5-1.5b-instruct-q4_k_m.gguf",
     "6a1a2eb6d15622bf3c96857206351ba97e1af16c30d7a74ee38970e434e9407e"},
}};

// Stops the build if a built-in entry lacks a checked source. Other catalogues can be passed to
// the functions below, so check_downloadable makes the same test at run time.
static_assert(std::all_of(kBuiltin.begin(), kBuiltin.end(), has_checked_source),
              "every model is downloaded from HTTPS and checked against its SHA-256 digest");

// Indexed by the numeric value of ModelId, so the order must match the enum; swapping two names
// would compile and mislabel both models.
constexpr std::array<std::string_view, 6> kNames = {"speechStandard", "speechBetter", "background",
                                                    "faces",          "upscale",      "assistant"};

} // namespace

std::string_view model_id_name(ModelId id)
{
    // at() throws std::out_of_range for an id beyond the table instead of reading past its end.
    return kNames.at(static_cast<std::size_t>(id));
}

// The match is exact and case-sensitive: "faces" is found, "Faces" gives nullopt.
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
        // Names only the JSON type, not the value: 5 gives "invalid type: number, expected a model
        // name".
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
        // Code that converts through the JSON library expects its exception type; 302 is the
        // library's id for a value of the wrong type. The text is carried over, and `id` keeps its
        // old value on failure.
        throw nlohmann::json::type_error::create(302, error.what(), &json);
    }
}

ModelCatalogue builtin_catalogue()
{
    return kBuiltin;
}

// Returns a reference to the first entry with that id, not a copy, so the catalogue's entries must
// outlive its use. A catalogue without the id throws.
const ModelEntry& catalogue_entry(ModelCatalogue catalogue, ModelId id)
{
    for (const ModelEntry& entry : catalogue) {
        if (entry.id == id) return entry;
    }
    throw EngineError::message("the model catalogue has no entry for " + std::string(model_id_name(id)));
}

void check_downloadable(const ModelEntry& entry)
{
    if (!has_checked_source(entry)) {
        throw EngineError::message("the catalogue entry of the " + std::string(entry.label) +
                                   " has no HTTPS address or SHA-256 digest; it is never installed unchecked");
    }
}

// Builds the error but does not throw it; that is left to the caller. For the Faces entry the text
// is "download the face model first (it is needed once)".
EngineError model_missing_error(const ModelEntry& entry)
{
    return EngineError::invalid_options("download the " + std::string(entry.label) + " first (it is needed once)");
}

} // namespace ruvo
