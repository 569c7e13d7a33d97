#pragma once
// The document job: one input file converted into the target format the user chose,
// by one of eight routes over LibreOffice, pandoc, Typst and the spreadsheet engines.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engines/docs/doc_options.h"
#include "jobs/engine.h"

namespace ruvo
{

enum class DocRouteKind {
    TextToText,         // pandoc, straight into the target text format
    OfficeToPdf,        // LibreOffice
    PdfToDocument,      // the PDF toolkit's conversion
    TextToPdfViaOffice, // pandoc to DOCX in a work folder, then LibreOffice
    SheetToSheet,       // spreadsheet reader, then spreadsheet writer
    SheetToPdf,         // spreadsheet reader, then Typst tables
    PdfToSheet,         // PDF table reader, then spreadsheet writer
    TextToPdf,          // pandoc to Typst markup, then Typst
};

struct DocRoute {
    DocRouteKind kind = DocRouteKind::TextToText;
    // pandoc's input format, for the routes that start with pandoc; empty otherwise.
    std::string reader;

    friend bool operator==(const DocRoute&, const DocRoute&) = default;
};

std::string_view doc_route_name(DocRouteKind kind);

// What decides the route: the file name's last extension, lower-cased; empty when the
// name has none (no dot, only a leading dot, "..", no file name). Never reads the file.
std::string doc_input_kind(const std::filesystem::path& input);

// The route for an input kind and target, or EngineError::Unsupported with the reason
// the combination is refused. Touches nothing.
DocRoute choose_doc_route(std::string_view kind, DocFormat target, bool libreoffice_found);

// Whether the document job of any of the inputs, with these options, would start with
// pandoc. Looks for LibreOffice as the jobs would, and at nothing else on the disk.
bool docs_jobs_run_pandoc(const std::vector<std::filesystem::path>& inputs, const DocOptions& options);

// The document converter's routes for PDF inputs, done by the PDF engine and handed in
// by the program's setup. Each converts into the output folder under free names and
// answers the paths written, reporting its own progress.
struct PdfRoutes {
    std::function<JobOutputs(const std::filesystem::path& soffice, const std::filesystem::path& pdf,
                             const std::filesystem::path& output_dir, DocFormat target, const ProgressFn& progress,
                             std::stop_token stop)>
        to_document;
    std::function<JobOutputs(const std::filesystem::path& pdf, const std::filesystem::path& output_dir,
                             DocFormat target, const ProgressFn& progress, std::stop_token stop)>
        to_sheet;
};

// Runs one document job to its end: the paths it wrote, or EngineError. A refusal
// comes before any progress and before anything is created; a stop kills the running
// program and leaves nothing in the output folder.
JobOutputs run_docs_job(const DocOptions& options, const PdfRoutes& pdf, JobContext& job);

// Steps of a job once its route is chosen: progress from 0.1 (kProgressWorking until the
// end on the routes that run LibreOffice), the route's programs,
// the output under its free name. `soffice` must be there for the LibreOffice routes.
JobOutputs run_doc_route(const DocRoute& route, const std::filesystem::path& input,
                         const std::filesystem::path& out_dir, DocFormat target,
                         const std::optional<std::filesystem::path>& soffice, JobContext& job,
                         const PdfRoutes& pdf = {});

// The docs kind as the job queue takes it, with its PDF routes.
JobEngine docs_job_engine(PdfRoutes pdf);

} // namespace ruvo
