#include "core/quality_level.h"

#include <array>

#include "core/json_options.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 3> kQualityLevels{"high", "medium", "low"};

} // namespace

QualityLevel parse_quality_level(std::string_view name)
{
    return static_cast<QualityLevel>(json_options::variant_index(name, kQualityLevels));
}

} // namespace ruvo
