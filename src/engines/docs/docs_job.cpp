/*
 * Converts a document to another format along a route chosen from the input's extension, the
 * target format and whether LibreOffice was found. run_docs_job picks the route and run_doc_route
 * carries it out. Most routes fill a temporary file in the output folder, which gets its final
 * name only after the last program has ended; the spreadsheet-to-spreadsheet route and the two
 * that start from a PDF for another document or a sheet produce their named outputs directly. Stop
 * requests are looked at between steps, and outputs that already have their names are removed
 * before the job reports that it was cancelled.
 */
#include "engines/docs/docs_job.h"

#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/progress.h"
#include "engines/docs/office_input.h"
#include "engines/docs/office_package_size.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/pandoc.h"
#include "engines/programs/typst.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "sheets/read.h"
#include "sheets/write.h"
#include "text/unicode_case.h"
#include "text/utf8.h"

namespace ruvo
{

namespace fs = std::filesystem;

namespace
{

// Compares exact lower-case text, which is what doc_input_kind produces.
bool is_sheet_kind(std::string_view kind)
{
    return kind == "csv" || kind == "tsv" || kind == "xls" || kind == "ods" || kind == "xlsx" || kind == "xlsm";
}

bool is_office_kind(std::string_view kind)
{
    for (const std::string_view office :
         {"doc", "docx", "odt", "rtf", "txt", "html", "htm", "xls", "xlsx", "ods", "ppt", "pptx", "odp"}) {
        if (kind == office) return true;
    }
    return false;
}

bool is_sheet_target(DocFormat target)
{
    return sheet_target_for(target).has_value();
}

// The answer decides both whether the configured soffice path is checked and which progress value
// a job starts with.
bool runs_libreoffice(DocRouteKind kind)
{
    return kind == DocRouteKind::OfficeToPdf || kind == DocRouteKind::TextToPdfViaOffice ||
           kind == DocRouteKind::PdfToDocument;
}

// An empty reader marks a route that does not run pandoc. docs_jobs_run_pandoc relies on this, so
// a route that uses pandoc must be given its reader.
DocRoute route(DocRouteKind kind, std::optional<std::string_view> reader = std::nullopt)
{
    return DocRoute{kind, reader ? std::string(*reader) : std::string()};
}

// The error is dropped so that one file that cannot be removed neither keeps the others from being
// removed nor replaces the cancellation error.
void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

// A job stopped after its files got their final names must not leave them behind:
// the user was told it was cancelled.
void throw_if_stopped(const JobContext& job, const JobOutputs& written)
{
    if (!job.cancelled()) return;
    for (const fs::path& path : written)
        remove_quietly(path);
    throw EngineError::cancelled();
}

// Turns each cell into its text and keeps the order of sheets, rows and cells. Rows are not
// padded, so they may differ in length.
std::vector<TypstTable> typst_tables(const std::vector<Sheet>& sheets)
{
    std::vector<TypstTable> tables;
    tables.reserve(sheets.size());
    for (const Sheet& sheet : sheets) {
        TypstTable table{sheet.name, {}};
        table.rows.reserve(sheet.rows.size());
        for (const Row& row : sheet.rows) {
            std::vector<std::string> cells;
            cells.reserve(row.size());
            for (const Cell& cell : row)
                cells.push_back(cell_text(cell));
            table.rows.push_back(std::move(cells));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

// LibreOffice would read a CSV file in the system's character set with a comma;
// it is told what our own reader detects instead.
std::optional<std::string> office_import_filter(const fs::path& input)
{
    // Only CSV and TSV get a filter; for other kinds the empty result leaves the import
    // unspecified.
    const std::string kind = doc_input_kind(input);
    if (kind != "csv" && kind != "tsv") return std::nullopt;
    return csv_import_filter(detect_csv_dialect(read_text_file(input)));
}

// Runs the route's programs; the result lies in the temporary output afterwards.
void run_to_temp(const DocRoute& route, const fs::path& input, const fs::path& temp,
                 const std::optional<fs::path>& soffice, DocFormat target, JobContext& job)
{
    switch (route.kind) {
    case DocRouteKind::TextToText:
        run_pandoc(input, temp, route.reader, target, job.stop);
        return;
    case DocRouteKind::OfficeToPdf: {
        const WorkDir work;
        // value() throws when no soffice is given. choose_doc_route answers this route only when
        // LibreOffice was found, so a caller that builds the route itself must pass the path too.
        libreoffice_to_pdf(soffice.value(), input, temp, work.path(), job.stop, office_import_filter(input));
        return;
    }
    case DocRouteKind::TextToPdfViaOffice: {
        const WorkDir work;
        // Named after the input, which LibreOffice may show in what it makes, unless the
        // name is one LibreOffice is not handed as it is.
        const fs::path intermediate = work.path() / (office_input_name(input).stem().native() + ".docx");
        // Pandoc turns the text into a docx in the work folder, and LibreOffice then makes the PDF
        // from that docx, not from the input.
        run_pandoc(input, intermediate, route.reader, DocFormat::docx, job.stop);
        libreoffice_to_pdf(soffice.value(), intermediate, temp, work.path(), job.stop);
        return;
    }
    case DocRouteKind::SheetToPdf: {
        std::vector<Sheet> sheets = read_sheets(input, job.stop);
        // A stop during reading ends the job here, before any Typst source is built.
        if (job.cancelled()) throw EngineError::cancelled();
        const WorkDir work;
        const fs::path source = work.path() / "sheet.typ";
        const fs::path result = work.path() / "sheet.pdf";
        write_text_file(source, sheets_to_typst(typst_tables(sheets)));
        job.progress(0.4);
        run_typst(work.path(), source, result, job.stop);
        // Typst writes its PDF into the work folder, so it has to be copied to the temporary
        // output while that folder still exists.
        copy_onto(result, temp);
        return;
    }
    case DocRouteKind::TextToPdf: {
        const WorkDir work;
        const fs::path source = work.path() / "doc.typ";
        const fs::path result = work.path() / "doc.pdf";
        // The media folder is inside the work folder, next to doc.typ, and that same work folder
        // is what run_typst is given.
        pandoc_to_typst(input, source, work.path() / "media", route.reader, job.stop);
        job.progress(0.5);
        run_typst(work.path(), source, result, job.stop);
        copy_onto(result, temp);
        return;
    }
    // run_doc_route finishes these three before it makes a temporary output, so arriving here is a
    // programming error. They are listed instead of covered by a default, which lets a compiler
    // warn when a new kind is not handled.
    case DocRouteKind::PdfToDocument:
    case DocRouteKind::SheetToSheet:
    case DocRouteKind::PdfToSheet:
        break;
    }
    throw EngineError::message("internal error: route without a temporary output");
}

} // namespace

std::string_view doc_route_name(DocRouteKind kind)
{
    switch (kind) {
    case DocRouteKind::TextToText:
        return "TextToText";
    case DocRouteKind::OfficeToPdf:
        return "OfficeToPdf";
    case DocRouteKind::PdfToDocument:
        return "PdfToDocument";
    case DocRouteKind::TextToPdfViaOffice:
        return "TextToPdfViaOffice";
    case DocRouteKind::SheetToSheet:
        return "SheetToSheet";
    case DocRouteKind::SheetToPdf:
        return "SheetToPdf";
    case DocRouteKind::PdfToSheet:
        return "PdfToSheet";
    case DocRouteKind::TextToPdf:
        return "TextToPdf";
    }
    // Reached only by a value that is none of the listed kinds.
    return "?";
}

// Takes what follows the last dot, in lower case: "Report.PDF" gives "pdf" and "a.tar.gz" gives
// "gz". A name without a dot, one whose only dot comes first, such as ".profile", and one that
// ends in a dot all give an empty kind.
std::string doc_input_kind(const fs::path& input)
{
    const std::string name = input.filename().native();
    if (name.empty() || name == "." || name == "..") return "";
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    // File names may hold any bytes, so they are made valid UTF-8 before the case change.
    return unicode_lower(valid_utf8(std::string_view(name).substr(dot + 1)));
}

// Decides from its arguments alone, without opening the file, and throws for each pair it refuses.
// The order of the tests matters: spreadsheets are settled first, then PDFs, and the code after
// them can count on the kind being neither.
DocRoute choose_doc_route(std::string_view kind, DocFormat target, bool libreoffice_found)
{
    const std::string_view ext = doc_format_extension(target);
    // Catches the second spelling of a format too: "htm" to HTML and "markdown" to Markdown are
    // refused like "pdf" to PDF.
    if (kind == ext || (target == DocFormat::html && kind == "htm") || (target == DocFormat::md && kind == "markdown"))
        throw EngineError::unsupported("this file is already " + std::string(ext));

    if (is_sheet_kind(kind)) {
        if (is_sheet_target(target)) return route(DocRouteKind::SheetToSheet);
        // With LibreOffice a csv takes OfficeToPdf; without it, the same file takes SheetToPdf.
        if (target == DocFormat::pdf) {
            // TSV always goes through Typst.
            return route(libreoffice_found && kind != "tsv" ? DocRouteKind::OfficeToPdf : DocRouteKind::SheetToPdf);
        }
        throw EngineError::unsupported("a spreadsheet can become Excel, ODS, CSV or PDF");
    }

    if (kind == "pdf") {
        // Answered before LibreOffice is considered, so this route is open without it.
        if (is_sheet_target(target)) return route(DocRouteKind::PdfToSheet);
        // Refused ahead of the LibreOffice test, so nobody is told to install it for a target that
        // would be refused anyway.
        if (target == DocFormat::html || target == DocFormat::epub)
            throw EngineError::unsupported("a PDF can become Word, ODT, RTF, Markdown or plain text");
        if (libreoffice_found) return route(DocRouteKind::PdfToDocument);
        throw EngineError::unsupported("PDF to Word needs LibreOffice (free). Install it with one click on the "
                                       "Document Converter page, or set its location in Settings.");
    }

    if (is_sheet_target(target))
        throw EngineError::unsupported("only spreadsheets and PDFs can become Excel, ODS or CSV");
    const std::optional<std::string_view> reader = pandoc_reader(kind);
    const std::string not_supported = "." + std::string(kind) + " files are not supported";
    // With LibreOffice, an office kind goes to it directly even if pandoc has a reader for it, and
    // other readable kinds take the detour through docx. Without it, whatever pandoc reads goes
    // through Typst.
    if (target == DocFormat::pdf) {
        if (libreoffice_found) {
            if (is_office_kind(kind)) return route(DocRouteKind::OfficeToPdf);
            if (reader) return route(DocRouteKind::TextToPdfViaOffice, reader);
            throw EngineError::unsupported(not_supported);
        }
        if (reader) return route(DocRouteKind::TextToPdf, reader);
        throw EngineError::unsupported("PowerPoint and .doc files need LibreOffice to become PDFs. Install it with one "
                                       "click on the Document Converter page, or set its location in Settings.");
    }
    // The reader is tried before the office list, so an office kind that pandoc reads is converted
    // and only the others are refused.
    if (reader) return route(DocRouteKind::TextToText, reader);
    if (is_office_kind(kind))
        throw EngineError::unsupported("Excel, PowerPoint and .doc files can only be converted to PDF");
    throw EngineError::unsupported(not_supported);
}

// Chooses a route for each input as a job would and answers true at the first one that carries a
// pandoc reader. No conversion is started.
bool docs_jobs_run_pandoc(const std::vector<fs::path>& inputs, const DocOptions& options)
{
    const bool libreoffice_found = find_soffice(options.libreoffice_path).has_value();
    for (const fs::path& input : inputs) {
        try {
            // The try block is inside the loop, so a refused input is skipped and the ones after
            // it are still looked at.
            if (!choose_doc_route(doc_input_kind(input), options.format, libreoffice_found).reader.empty()) return true;
        } catch (const EngineError&) {
            // A refused input runs nothing.
        }
    }
    return false;
}

JobOutputs run_docs_job(const DocOptions& options, const PdfRoutes& pdf, JobContext& job)
{
    if (job.job.inputs.empty()) throw EngineError::message("no input");
    // Only the first input is converted.
    const fs::path input = job.job.inputs.front();
    const fs::path out_dir = job.job.output_dir;

    const std::string kind = doc_input_kind(input);
    const std::optional<fs::path> soffice = find_soffice(options.libreoffice_path);
    const DocRoute route = choose_doc_route(kind, options.format, soffice.has_value());
    // Waits until the route is known, so a wrong path does not stop a route that runs no
    // LibreOffice.
    if (runs_libreoffice(route.kind)) check_configured_soffice(options.libreoffice_path);
    return run_doc_route(route, input, out_dir, options.format, soffice, job, pdf);
}

JobOutputs run_doc_route(const DocRoute& route, const fs::path& input, const fs::path& out_dir, DocFormat target,
                         const std::optional<fs::path>& soffice, JobContext& job, const PdfRoutes& pdf)
{
    // Both checks come before any program is started on the file.
    if (route.kind == DocRouteKind::OfficeToPdf) {
        check_office_input(input, doc_input_kind(input));
        check_office_package_size(input);
    }
    if (route.kind == DocRouteKind::PdfToDocument) {
        // The PDF toolkit writes and names the output itself.
        JobOutputs written = pdf.to_document(require_soffice(soffice), input, out_dir, target, job.progress, job.stop);
        throw_if_stopped(job, written);
        job.progress(1.0);
        return written;
    }
    if (route.kind == DocRouteKind::PdfToSheet) {
        job.progress(0.1);
        JobOutputs written = pdf.to_sheet(input, out_dir, target, job.progress, job.stop);
        throw_if_stopped(job, written);
        return written;
    }
    const std::string stem = output_stem(input);
    // LibreOffice tells nothing until it ends, and takes from seconds to many minutes.
    job.progress(runs_libreoffice(route.kind) ? kProgressWorking : 0.1);

    if (route.kind == DocRouteKind::SheetToSheet) {
        std::vector<Sheet> sheets = read_sheets(input, job.stop);
        if (job.cancelled()) throw EngineError::cancelled();
        job.progress(0.5);
        // value() holds because choose_doc_route picks this route only for targets that
        // is_sheet_target accepts.
        JobOutputs written =
            write_sheet_outputs(std::move(sheets), out_dir, stem, sheet_target_for(target).value(), job.stop);
        throw_if_stopped(job, written);
        return written;
    }

    // The temporary file is owned here until it is moved into persist_unique_name, so an error or
    // a stop before that leaves nothing under a final name.
    TempFile temp = new_temp_output(out_dir);
    run_to_temp(route, input, temp.path(), soffice, target, job);
    // A stop that came while the last program was finishing still cancels the job.
    if (job.cancelled()) throw EngineError::cancelled();
    job.progress(1.0);
    JobOutputs written{persist_unique_name(std::move(temp), out_dir, stem, doc_format_extension(target))};
    // Covers a stop that arrived after the test above, while the file was being given its name.
    throw_if_stopped(job, written);
    return written;
}

// Ties option parsing, a default plan that ignores the options, and the run together. The PDF
// routes are moved into the closure, so they live as long as the engine does.
JobEngine docs_job_engine(PdfRoutes pdf)
{
    return job_engine<DocOptions>(
        parse_doc_options, [](const DocOptions&) { return JobPlan{}; },
        [pdf = std::move(pdf)](const DocOptions& options, JobContext& job) { return run_docs_job(options, pdf, job); });
}

} // namespace ruvo
