#pragma once
// The six model files the AI features need, and where each one is downloaded from.
// This is the only place that names them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

class EngineError;

enum class ModelId { SpeechStandard, SpeechBetter, Background, Faces, Upscale, Assistant };

// In catalogue order, which is also the order of the status list.
inline constexpr std::array<ModelId, 6> kAllModels = {ModelId::SpeechStandard, ModelId::SpeechBetter,
                                                      ModelId::Background,     ModelId::Faces,
                                                      ModelId::Upscale,        ModelId::Assistant};

// "speechStandard", "speechBetter", "background", "faces", "upscale", "assistant".
std::string_view model_id_name(ModelId id);
std::optional<ModelId> parse_model_id(std::string_view name);

// Reads a model name from JSON; anything else throws std::invalid_argument with the
// reason the commands answer: "invalid type: ..., expected a model name" or
// "unknown variant `x`, expected one of `speechStandard`, ...".
ModelId model_id_from_json(const nlohmann::json& json);

// JSON form: the name as a string. Any other value throws nlohmann::json::type_error
// with the reason of model_id_from_json.
void to_json(nlohmann::json& json, ModelId id);
void from_json(const nlohmann::json& json, ModelId& id);

struct ModelEntry {
    ModelId id;
    std::string_view file_name;
    std::uint64_t size;
    // Names the model in the message that asks the user to download it.
    std::string_view label;
    // The HTTPS address of one fixed revision of the file; it may redirect to another
    // HTTPS host and name the file differently there.
    std::string_view url;
    // The SHA-256 digest of the file as 64 lower-case hexadecimal digits.
    std::string_view sha256;
};

using ModelCatalogue = std::span<const ModelEntry>;

// The program's own catalogue, one entry per ModelId in catalogue order.
ModelCatalogue builtin_catalogue();

// The catalogue's entry for the model; throws EngineError::message when it has none.
const ModelEntry& catalogue_entry(ModelCatalogue catalogue, ModelId id);

// Whether the entry has an HTTPS address and a digest of 64 lower-case hexadecimal
// digits. Every entry of the program's own catalogue has both.
constexpr bool has_checked_source(const ModelEntry& entry)
{
    const auto lower_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    bool digits = entry.sha256.size() == 64;
    for (const char c : entry.sha256)
        digits = digits && lower_hex(c);
    return digits && entry.url.starts_with("https://") && entry.url.size() > 8;
}

// Throws EngineError::message for an entry without a checked source, so that no
// download can go unchecked.
void check_downloadable(const ModelEntry& entry);

// EngineError::invalid_options "download the {label} first (it is needed once)": the
// refusal of work whose model is not installed.
EngineError model_missing_error(const ModelEntry& entry);

} // namespace ruvo
