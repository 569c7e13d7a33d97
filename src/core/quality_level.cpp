/*
 * Turns the three level names into the enum by their position in one table, with the JSON reader
 * checking the type first and then sharing the text reader's lookup.
 */
#include "core/quality_level.h"

#include <array>

#include "core/json_options.h"

namespace ruvo
{
namespace
{

// Must keep the order of QualityLevel, since the index found here is cast straight to it: "medium"
// is 1, Medium.
constexpr std::array<std::string_view, 3> kQualityLevels{"high", "medium", "low"};

} // namespace

QualityLevel parse_quality_level(std::string_view name)
{
    return static_cast<QualityLevel>(json_options::variant_index(name, kQualityLevels));
}

QualityLevel read_quality_level(const nlohmann::json& value)
{
    if (!value.is_string()) json_options::invalid_type(value, "enum QualityLevel");
    return parse_quality_level(value.get_ref<const std::string&>());
}

} // namespace ruvo
