#pragma once
// Readers of option values that more than one kind of job shares.

#include <filesystem>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

// Document formats; the order is their number.
enum class DocFormat { Docx, Odt, Md, Html, Epub, Rtf, Txt, Pdf, Xlsx, Ods, Csv };
// Compression strength shared by PDFs, videos and recording exports.
enum class QualityLevel { High, Medium, Low };

// The name is the extension: "docx", "md", "csv"...
std::string_view doc_format_extension(DocFormat format);

// Case-sensitive names; anything else is InvalidOptions "unknown variant `x`, expected one of ...".
DocFormat parse_doc_format(std::string_view name);
QualityLevel parse_quality_level(std::string_view name);
// A JSON string taken as a path unchanged; any other value is an "invalid type" InvalidOptions.
std::filesystem::path deserialize_path(const nlohmann::json& value);

} // namespace ruvo
