/*
 * Turns option values into a QualityLevel or a path, refusing what does not fit.
 */
#include "engines/pdf/option_names.h"

#include <array>

#include <nlohmann/json.hpp>

#include "json_options.h"

namespace ruvo
{
namespace
{

// In the order of QualityLevel, because parse_quality_level casts the index: "medium" is 1,
// Medium.
constexpr std::array<std::string_view, 3> kQualityLevels{"high", "medium", "low"};

} // namespace

QualityLevel parse_quality_level(std::string_view name)
{
    return static_cast<QualityLevel>(json_options::variant_index(name, kQualityLevels));
}

std::filesystem::path deserialize_path(const nlohmann::json& value)
{
    if (!value.is_string()) json_options::invalid_type(value, "path string");
    return std::filesystem::path(value.get<std::string>());
}

} // namespace ruvo
