#pragma once
// The compression strength that PDFs, videos and recording exports share.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

enum class QualityLevel { High, Medium, Low };

// Case-sensitive names; anything else is InvalidOptions "unknown variant `x`, expected one of ...".
QualityLevel parse_quality_level(std::string_view name);
// The same from a JSON value, which must be a string ("enum QualityLevel").
QualityLevel read_quality_level(const nlohmann::json& value);

} // namespace ruvo
