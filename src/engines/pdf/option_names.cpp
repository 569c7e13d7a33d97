#include "engines/pdf/option_names.h"

#include <array>

#include <nlohmann/json.hpp>

#include "engines/pdf/json_options.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 11> kDocFormats{"docx", "odt", "md",   "html", "epub", "rtf",
                                                       "txt",  "pdf", "xlsx", "ods",  "csv"};
constexpr std::array<std::string_view, 3> kQualityLevels{"high", "medium", "low"};

} // namespace

std::string_view doc_format_extension(DocFormat format)
{
    return kDocFormats.at(static_cast<std::size_t>(format));
}

DocFormat parse_doc_format(std::string_view name)
{
    return static_cast<DocFormat>(json_options::variant_index(name, kDocFormats));
}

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
