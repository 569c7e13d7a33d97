#pragma once
// Readers of option values that more than one kind of job shares.

#include <filesystem>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engines/docs/doc_options.h"

namespace ruvo
{

// Compression strength shared by PDFs, videos and recording exports.
enum class QualityLevel { High, Medium, Low };

// Case-sensitive names; anything else is InvalidOptions "unknown variant `x`, expected one of ...".
QualityLevel parse_quality_level(std::string_view name);
// A JSON string taken as a path unchanged; any other value is an "invalid type" InvalidOptions.
std::filesystem::path deserialize_path(const nlohmann::json& value);

} // namespace ruvo
