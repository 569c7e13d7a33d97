#pragma once
// The compression strength that PDFs, videos and recording exports share.

#include <string_view>

namespace ruvo
{

enum class QualityLevel { High, Medium, Low };

// Case-sensitive names; anything else is InvalidOptions "unknown variant `x`, expected one of ...".
QualityLevel parse_quality_level(std::string_view name);

} // namespace ruvo
