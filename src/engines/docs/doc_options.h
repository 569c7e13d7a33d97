#pragma once
// The options of a document job and the tables that hang on its target formats.

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace ruvo
{

enum class DocFormat { docx, odt, md, html, epub, rtf, txt, pdf, xlsx, ods, csv };

inline constexpr std::array<DocFormat, 11> all_doc_formats = {
    DocFormat::docx, DocFormat::odt, DocFormat::md,   DocFormat::html, DocFormat::epub, DocFormat::rtf,
    DocFormat::txt,  DocFormat::pdf, DocFormat::xlsx, DocFormat::ods,  DocFormat::csv};

struct DocOptions {
    DocFormat format = DocFormat::pdf;
    // The soffice program the user chose; absent means automatic detection.
    std::optional<std::filesystem::path> libreoffice_path;
};

// Reads the options the document converter sends. Throws EngineError::InvalidOptions.
DocOptions parse_doc_options(const nlohmann::json& options);

// The format named by a JSON string, matched exactly. Throws EngineError::InvalidOptions
// naming the value and the accepted names (the PDF toolkit reads its office target with it).
DocFormat read_doc_format(const nlohmann::json& value);
std::optional<DocFormat> doc_format_from_name(std::string_view name);

// The file extension of the format, without the dot; also its JSON name.
std::string_view doc_format_extension(DocFormat format);
// pandoc's output format for the format ("markdown" for md, "plain" for txt).
std::string_view pandoc_writer(DocFormat format);
// pandoc's input format for a lower-case file extension; nothing when pandoc does not read it.
std::optional<std::string_view> pandoc_reader(std::string_view extension);

} // namespace ruvo
