#pragma once
// The document formats the converters read and write, by their file extensions.

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

enum class DocFormat { docx, odt, md, html, epub, rtf, txt, pdf, xlsx, ods, csv };

inline constexpr std::array<DocFormat, 11> all_doc_formats = {
    DocFormat::docx, DocFormat::odt, DocFormat::md,   DocFormat::html, DocFormat::epub, DocFormat::rtf,
    DocFormat::txt,  DocFormat::pdf, DocFormat::xlsx, DocFormat::ods,  DocFormat::csv};

// The format named by a JSON string, matched exactly. Throws EngineError::InvalidOptions
// naming the value and the accepted names (the PDF toolkit reads its office target with it).
DocFormat read_doc_format(const nlohmann::json& value);

// The file extension of the format, without the dot; also its JSON name.
std::string_view doc_format_extension(DocFormat format);

} // namespace ruvo
