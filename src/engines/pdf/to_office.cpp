#include "engines/pdf/to_office.h"

#include <string>

#include "core/error.h"
#include "core/progress.h"
#include "engines/pdf/compare.h"
#include "engines/pdf/pdf_readings.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/text/page_text.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

constexpr int kTextLayerPages = 5;
constexpr int kTextLayerChars = 30;

// The target as LibreOffice's --convert-to names it.
std::string_view soffice_target(DocFormat target)
{
    switch (target) {
    case DocFormat::docx:
        return "docx:MS Word 2007 XML";
    case DocFormat::odt:
        return "odt";
    case DocFormat::rtf:
        return "rtf";
    default:
        throw EngineError::invalid_options("a PDF can become Word, ODT, RTF, Markdown or plain text");
    }
}

bool is_plain_file(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

void refuse_scans(const fs::path& pdf, std::stop_token stop)
{
    if (!read_has_text_layer(pdf, std::move(stop))) {
        // The cause, without naming a screen: which tool makes a PDF searchable depends on
        // the edition, and the interface names it.
        throw EngineError::unsupported("this PDF is a scan (pictures of pages, no text). Make it searchable with "
                                       "text recognition (OCR) first, then convert it.");
    }
}

// A line as Markdown text: the characters Markdown would read as markup are escaped,
// and so is whatever at the line's start would open a heading, list or quote.
std::string markdown_line(std::string_view line)
{
    std::string out;
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool opens_block = (i == 0 && std::string_view("#+-=>").find(c) != std::string_view::npos) ||
                                 (i == digits && digits > 0 && (c == '.' || c == ')'));
        if (opens_block || std::string_view("\\`*_[]<>|~&$^").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Plain text and Markdown come from the PDF's own text layer: LibreOffice's PDF import
// puts every line into a drawing frame, and its text export and pandoc's Word reader
// leave frames out, so their result would be empty or hold only part of the words.
void text_layer_to_destination(const fs::path& pdf, const fs::path& destination, DocFormat target, std::stop_token stop)
{
    refuse_scans(pdf, stop);
    const std::vector<std::string> pages = read_page_texts(pdf, stop);
    std::string text;
    for (const std::string& page : pages) {
        const std::vector<std::string> lines = text_lines(page);
        if (lines.empty()) continue;
        if (!text.empty()) text += '\n';
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (target == DocFormat::md) {
                // A hard line break keeps the page's lines as they stand without a paragraph each.
                text += markdown_line(lines[i]) + (i + 1 < lines.size() ? "\\\n" : "\n");
            } else {
                text += lines[i] + '\n';
            }
        }
    }
    if (stop.stop_requested()) throw EngineError::cancelled();
    write_text_file(destination, text);
}

void office_to_destination(const fs::path& soffice, const fs::path& pdf, const fs::path& destination, DocFormat target,
                           std::stop_token stop)
{
    const std::string_view convert_to = soffice_target(target);
    refuse_scans(pdf, stop);
    const WorkDir work;
    const fs::path produced =
        convert_in_office(soffice, pdf, work.path(), convert_to, "writer_pdf_import", std::move(stop));
    if (!is_plain_file(produced)) {
        throw EngineError::message(
            "LibreOffice could not read this PDF. It may be damaged or password-protected (unlock it first).");
    }
    copy_onto(produced, destination);
}

} // namespace

bool has_text_layer(const fs::path& pdf, std::stop_token stop)
{
    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, pdf);
    const pdfium::PdfiumApi& api = document.api();
    const int pages = std::min(document.page_count(), kTextLayerPages);
    int seen = 0;
    for (int index = 0; index < pages; ++index) {
        const pdfium::PdfPage page = document.load_page(index);
        const pdfium::PdfTextPage text = load_page_text(api, page);
        if (!text) continue;
        const int count = api.FPDFText_CountChars(text.get());
        for (int i = 0; i < count; ++i) {
            if (!is_white_space(api.FPDFText_GetUnicode(text.get(), i))) ++seen;
        }
        if (seen > kTextLayerChars) return true;
    }
    return false;
}

void pdf_to_document(const fs::path& soffice, const fs::path& pdf, const fs::path& destination, DocFormat target,
                     std::stop_token stop)
{
    naming_page_tree_loops(pdf, stop, [&] {
        if (target == DocFormat::md || target == DocFormat::txt) {
            text_layer_to_destination(pdf, destination, target, stop);
        } else {
            office_to_destination(soffice, pdf, destination, target, stop);
        }
    });
}

std::vector<fs::path> pdf_to_document_outputs(const fs::path& soffice, const fs::path& pdf, const fs::path& output_dir,
                                              DocFormat target, const ProgressFn& progress, std::stop_token stop)
{
    const bool through_office = target != DocFormat::md && target != DocFormat::txt;
    if (through_office) soffice_target(target); // refuses other targets
    const std::string stem = output_stem(pdf);
    TempFile temp = new_temp_output(output_dir);
    // LibreOffice tells nothing until it ends; the text layer is read in moments.
    if (progress) progress(through_office ? kProgressWorking : 0.1);
    pdf_to_document(soffice, pdf, temp.path(), target, stop);
    if (stop.stop_requested()) throw EngineError::cancelled();
    return {persist_unique_name(std::move(temp), output_dir, stem, doc_format_extension(target))};
}

} // namespace ruvo
