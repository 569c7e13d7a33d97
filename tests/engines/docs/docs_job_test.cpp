// The document job's route table and what a refused job does (nothing).
#include <gtest/gtest.h>

#include <mutex>

#include "engines/docs/docs_job.h"
#include "engines/docs/office_package_size.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "app/setup.h"
#include "core/error.h"
#include "engines/docs/doc_test_tools.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/text_pdf_fixtures.h"
#include "sheets/slow_workbook.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

const std::string office_needed =
    "Unsupported or damaged file: PowerPoint and .doc files need LibreOffice to become PDFs. Install it with one "
    "click on the Document Converter page, or set its location in Settings.";
const std::string pdf_needs_office =
    "Unsupported or damaged file: PDF to Word needs LibreOffice (free). Install it with one click on the Document "
    "Converter page, or set its location in Settings.";
const std::string sheets_only = "Unsupported or damaged file: only spreadsheets and PDFs can become Excel, ODS or CSV";
const std::string sheet_targets = "Unsupported or damaged file: a spreadsheet can become Excel, ODS, CSV or PDF";
const std::string pdf_targets = "Unsupported or damaged file: a PDF can become Word, ODT, RTF, Markdown or plain text";
const std::string office_only_pdf =
    "Unsupported or damaged file: Excel, PowerPoint and .doc files can only be converted to PDF";

// The route's name with its reader ("TextToText markdown"), or the refusal's display text.
std::string outcome(std::string_view kind, DocFormat target, bool libreoffice)
{
    try {
        const DocRoute route = choose_doc_route(kind, target, libreoffice);
        std::string text(doc_route_name(route.kind));
        if (!route.reader.empty()) text += " " + route.reader;
        return text;
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Unsupported);
        return error.what();
    }
}

struct RouteCase {
    std::string kind;
    DocFormat target;
    bool libreoffice;
    std::string expected;
};

TEST(DocRoute, FollowsTheTable)
{
    using F = DocFormat;
    const std::vector<RouteCase> cases = {
        // The same type, and the two aliases.
        {"pdf", F::pdf, true, "Unsupported or damaged file: this file is already pdf"},
        {"docx", F::docx, false, "Unsupported or damaged file: this file is already docx"},
        {"csv", F::csv, true, "Unsupported or damaged file: this file is already csv"},
        {"htm", F::html, true, "Unsupported or damaged file: this file is already html"},
        {"markdown", F::md, false, "Unsupported or damaged file: this file is already md"},
        {"htm", F::md, true, "TextToText html"},
        {"markdown", F::html, true, "TextToText markdown"},
        // Text documents that LibreOffice also opens.
        {"docx", F::odt, true, "TextToText docx"},
        {"odt", F::docx, false, "TextToText odt"},
        {"txt", F::md, true, "TextToText markdown"},
        {"rtf", F::pdf, true, "OfficeToPdf"},
        {"txt", F::pdf, true, "OfficeToPdf"},
        {"htm", F::pdf, false, "TextToPdf html"},
        {"docx", F::pdf, false, "TextToPdf docx"},
        {"html", F::xlsx, true, sheets_only},
        // Text documents that only pandoc reads.
        {"md", F::pdf, true, "TextToPdfViaOffice markdown"},
        {"epub", F::pdf, true, "TextToPdfViaOffice epub"},
        {"md", F::pdf, false, "TextToPdf markdown"},
        {"epub", F::docx, false, "TextToText epub"},
        {"md", F::csv, true, sheets_only},
        // Office files pandoc cannot read.
        {"pptx", F::docx, true, office_only_pdf},
        {"doc", F::txt, false, office_only_pdf},
        {"ppt", F::pdf, true, "OfficeToPdf"},
        {"pptx", F::pdf, false, office_needed},
        {"odp", F::ods, true, sheets_only},
        // Spreadsheets; TSV never goes to LibreOffice.
        {"csv", F::pdf, true, "OfficeToPdf"},
        {"csv", F::pdf, false, "SheetToPdf"},
        {"tsv", F::pdf, true, "SheetToPdf"},
        {"xlsm", F::pdf, true, "OfficeToPdf"},
        {"xlsx", F::ods, false, "SheetToSheet"},
        {"tsv", F::csv, true, "SheetToSheet"},
        {"xls", F::docx, true, sheet_targets},
        {"ods", F::html, false, sheet_targets},
        {"xlsb", F::xlsx, true, sheets_only},
        // PDFs.
        {"pdf", F::xlsx, false, "PdfToSheet"},
        {"pdf", F::docx, true, "PdfToDocument"},
        {"pdf", F::md, true, "PdfToDocument"},
        {"pdf", F::docx, false, pdf_needs_office},
        {"pdf", F::html, true, pdf_targets},
        {"pdf", F::epub, false, pdf_targets},
        // Anything else, the empty kind included.
        {"", F::docx, true, "Unsupported or damaged file: . files are not supported"},
        {"", F::pdf, false, office_needed},
        {"", F::pdf, true, "Unsupported or damaged file: . files are not supported"},
        {"png", F::pdf, false, office_needed},
        {"png", F::pdf, true, "Unsupported or damaged file: .png files are not supported"},
        {"zip", F::ods, true, sheets_only},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(c.kind, c.target, c.libreoffice), c.expected)
            << c.kind << " to " << doc_format_extension(c.target) << (c.libreoffice ? " with" : " without")
            << " LibreOffice";
    }
}

TEST(DocRoute, InputKindIsTheLastExtensionLowerCased)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/in/report.PDF", "pdf"},
        {"/in/archive.tar.gz", "gz"},
        {"/in/name.", ""},
        {"/in/README", ""},
        {"/in/.profile", ""},
        {"/in/..", ""},
        {"/in/", ""},
        {"", ""},
        {"/in.d/notes", ""},
        {"/in/Über.ÄÖÜ", "äöü"},
        {"/in/x.\xC4\xB0", "i\xCC\x87"},    // capital dotted I becomes i + combining dot
        {"/in/bad.m\xFF", "m\xEF\xBF\xBD"}, // a byte that is not UTF-8 becomes U+FFFD
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(doc_input_kind(path), kind) << path;
}

// pandoc's service is started before Start only for files whose jobs will run pandoc; which
// do depends on the target and on LibreOffice, found here through the configured path.
TEST(DocsJob, TheJobsOfTextDocumentsRunPandocAndNoOthers)
{
    testing::ScratchDir office;
    const fs::path soffice = testing::write_script(office / "program" / "soffice", "exit 1");
    const struct {
        std::vector<fs::path> inputs;
        DocFormat target;
        bool runs_pandoc;
    } cases[] = {
        {{"/in/notes.md"}, DocFormat::docx, true},
        {{"/in/notes.md"}, DocFormat::pdf, true},
        {{"/in/report.docx"}, DocFormat::md, true},
        // LibreOffice makes the PDF of a Word document, and reads PDFs.
        {{"/in/report.docx"}, DocFormat::pdf, false},
        {{"/in/scan.pdf"}, DocFormat::md, false},
        {{"/in/sheet.xlsx", "/in/deck.pptx"}, DocFormat::pdf, false},
        {{"/in/sheet.xlsx", "/in/notes.md"}, DocFormat::pdf, true},
        // A refused input runs nothing.
        {{"/in/notes.md"}, DocFormat::md, false},
        {{"/in/notes.md"}, DocFormat::xlsx, false},
        {{}, DocFormat::docx, false},
    };
    for (const auto& test : cases) {
        const DocOptions options{test.target, soffice};
        EXPECT_EQ(docs_jobs_run_pandoc(test.inputs, options), test.runs_pandoc)
            << test.inputs.size() << " inputs to " << doc_format_extension(test.target);
    }
}

struct RecordedJob {
    testing::ScratchDir dir;
    std::mutex mutex;
    std::vector<double> progress;
    JobContext context;

    explicit RecordedJob(const std::string& input_name)
    {
        const auto input = dir.write("in/" + input_name, "content");
        context.job.inputs = {input.string()};
        context.job.output_dir = (dir.path() / "out").string();
        fs::create_directories(context.job.output_dir);
        context.progress = [this](double fraction) {
            std::lock_guard lock(mutex);
            progress.push_back(fraction);
        };
    }

    std::string run_error()
    {
        try {
            docs_job_engine(pdf_routes()).run(context);
        } catch (const EngineError& error) {
            return error.what();
        }
        return "";
    }
};

TEST(DocsJob, ARefusalReportsNoProgressAndCreatesNothing)
{
    struct Case {
        std::string input;
        nlohmann::json options;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"slides.pptx", {{"format", "docx"}}, office_only_pdf},
        {"report.PDF", {{"format", "pdf"}}, "Unsupported or damaged file: this file is already pdf"},
        {"budget.xlsb", {{"format", "xlsx"}}, sheets_only},
        {"scan.pdf", {{"format", "bmp"}}, ""}, // checked below: the options' own error
    };
    for (const auto& c : cases) {
        RecordedJob job(c.input);
        job.context.job.options = c.options;
        const std::string error = job.run_error();
        if (!c.error.empty())
            EXPECT_EQ(error, c.error) << c.input;
        else
            EXPECT_EQ(error.rfind("Invalid options: ", 0), 0U) << error;
        EXPECT_TRUE(job.progress.empty()) << c.input;
        EXPECT_TRUE(fs::is_empty(job.context.job.output_dir)) << c.input;
    }
}

TEST(DocsJob, APdfBecomesMarkdownAndAPictureOnlyPdfIsNoSpreadsheet)
{
    testing::use_test_programs();
    RecordedJob job("notes.pdf");
    std::ofstream(job.context.job.inputs.front(), std::ios::binary | std::ios::trunc)
        << testing::lines_pdf({{"Quarterly report for the whole team", "The second line of the text layer"}});
    job.context.job.options = {{"format", "md"}};
    const JobOutputs outputs = docs_job_engine(pdf_routes()).run(job.context);
    ASSERT_EQ(outputs, JobOutputs{fs::path(job.context.job.output_dir) / "notes.md"});
    EXPECT_NE(testing::read_file(outputs[0]).find("Quarterly report for the whole team"), std::string::npos);
    EXPECT_EQ(job.progress.back(), 1.0);

    RecordedJob scan("scan.pdf");
    std::ofstream(scan.context.job.inputs.front(), std::ios::binary | std::ios::trunc) << testing::picture_pdf();
    scan.context.job.options = {{"format", "csv"}};
    EXPECT_FALSE(scan.run_error().empty());
    EXPECT_TRUE(fs::is_empty(scan.context.job.output_dir));
}

TEST(DocsJob, ACancelledSpreadsheetJobStopsWorkingWithinASecond)
{
    RecordedJob job("slow.xlsx");
    testing::write_slow_xlsx(job.context.job.inputs.front(), 4);
    job.context.job.options = {{"format", "csv"}};
    std::stop_source stop;
    job.context.stop = stop.get_token();
    std::future<std::string> run = std::async(std::launch::async, [&] { return job.run_error(); });
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout) << run.get();
    stop.request_stop();
    EXPECT_EQ(run.wait_for(std::chrono::seconds(1)), std::future_status::ready) << "the job worked on after its cancel";
    EXPECT_EQ(run.get(), EngineError::cancelled().what());
    EXPECT_TRUE(fs::is_empty(job.context.job.output_dir));
}

// Markdown to PDF through Word and LibreOffice: a name near the file system's limit, whose
// stem would not take ".docx", still converts, under its own name.
TEST(DocsJob, ANameAtTheFileSystemsLimitConvertsThroughLibreOffice)
{
    testing::use_test_programs();
    const std::string stem(251, 'm');
    RecordedJob job(stem + ".md");
    std::ofstream(job.context.job.inputs.front(), std::ios::trunc) << "# Notes\n\nA short text.\n";
    // LibreOffice as it names its output: after the document it was given.
    const fs::path soffice =
        testing::write_script(job.dir / "office" / "soffice",
                              "for a; do last=$a; done\n"
                              "prev=; for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                              "name=${last##*/}; mkdir -p \"$out\" && printf '%%PDF' > \"$out/${name%.*}.pdf\"\n");
    job.context.job.options = {{"format", "pdf"}, {"libreofficePath", soffice.native()}};
    EXPECT_EQ(job.run_error(), "");
    EXPECT_EQ(testing::read_file(job.dir / "out" / (stem + ".pdf")), "%PDF");
    // LibreOffice tells nothing until it ends: working without a figure, then done.
    EXPECT_EQ(testing::progress_steps(job.progress), (std::vector<std::string>{"working", "1"}));
}

// A LibreOffice path the user set once and that is gone since, or that names no soffice,
// matters only to the routes that run LibreOffice.
TEST(DocsJob, TheLibreOfficePathIsCheckedOnlyWhereLibreOfficeRuns)
{
    testing::use_test_programs();
    testing::ScratchDir office;
    // A LibreOffice to find in the standard places, so that every case has one.
    testing::write_script(office / "bin" / "soffice", "exit 1");
    const char* path = std::getenv("PATH");
    const testing::ScopedEnv search("PATH", (office / "bin").native() + ":" + (path != nullptr ? path : ""));
    fs::create_directories(office / "folder" / "soffice");
    const std::string removed = (office / "removed" / "soffice").native();
    const std::string folder = (office / "folder" / "soffice").native();

    for (const std::string& configured : {removed, folder}) {
        RecordedJob job("notes.md");
        std::ofstream(job.context.job.inputs.front(), std::ios::trunc) << "# Notes\n\nA short text.\n";
        job.context.job.options = {{"format", "html"}, {"libreofficePath", configured}};
        EXPECT_EQ(job.run_error(), "") << configured;
        EXPECT_TRUE(fs::is_regular_file(job.dir / "out" / "notes.html")) << configured;
    }

    RecordedJob slides("slides.pptx");
    slides.context.job.options = {{"format", "pdf"}, {"libreofficePath", folder}};
    EXPECT_EQ(slides.run_error(), "Invalid options: the LibreOffice path must name an installed soffice program");
    EXPECT_TRUE(slides.progress.empty());
    EXPECT_TRUE(fs::is_empty(slides.context.job.output_dir));
}

// LibreOffice would turn anything into a page of text: a document that is not what its
// name says is refused before LibreOffice runs.
TEST(DocsJob, BytesThatAreNoWordDocumentAreRefusedBeforeLibreOfficeRuns)
{
    RecordedJob job("report.docx");
    std::ofstream(job.context.job.inputs.front(), std::ios::binary | std::ios::trunc)
        << std::string("\x13\x9a\0\xffrandom bytes\x01\x02", 19);
    const fs::path ran = job.dir / "soffice-ran";
    const fs::path soffice = testing::write_script(job.dir / "office" / "soffice", "touch '" + ran.native() + "'\n");
    job.context.job.options = {{"format", "pdf"}, {"libreofficePath", soffice.native()}};
    EXPECT_EQ(job.run_error(), "Unsupported or damaged file: not a Word document");
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_TRUE(job.progress.empty());
    EXPECT_TRUE(fs::is_empty(job.context.job.output_dir));
}

// What LibreOffice is handed to parse decides, not what the package holds: a Word
// document of a megabyte whose paragraphs unpack to 450 MB, or whose one run unpacks to
// 600 MB, is refused before LibreOffice sees it, in the words of a breach of the office's
// memory limit. A photo report whose 140 photos unpack to 560 MB, and paragraphs just
// under the limit, go on to LibreOffice.
TEST(DocsJob, APackageIsMeasuredByTheMarkupLibreOfficeParsesNotByItsPhotos)
{
    testing::ScratchDir pictures;
    const std::string photo = testing::read_file(
        testing::magick({"-size", "320x240", "gradient:navy-gold", (pictures / "photo.jpg").native()}));
    const struct {
        std::string name;
        std::function<void(const fs::path&)> write;
        std::string error;
    } cases[] = {
        {"450 MB of paragraphs", [](const fs::path& path) { testing::write_docx_of_paragraphs(path, 450'000'000); },
         "this document needs more memory than the app allows"},
        {"a run of 600 MB", [](const fs::path& path) { testing::write_docx_with_long_run(path, 600'000'000); },
         "this document needs more memory than the app allows"},
        {"140 photos of 4 MB",
         [&](const fs::path& path) {
             testing::write_docx(path, testing::DocxContent{.photo = photo, .photos = 140, .photo_size = 4'000'000});
         },
         ""},
        {"paragraphs under the limit",
         [](const fs::path& path) { testing::write_docx_of_paragraphs(path, office_xml_limit - 10'000); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedJob job("report.docx");
        c.write(job.context.job.inputs.front());
        ASSERT_LT(fs::file_size(job.context.job.inputs.front()), std::uintmax_t{4} << 20);
        const fs::path ran = job.dir / "soffice-ran";
        const fs::path soffice = testing::write_script(
            job.dir / "office" / "soffice",
            "touch '" + ran.native() +
                "'\nfor a; do last=$a; done\n"
                "prev=; for a; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                "name=${last##*/}; mkdir -p \"$out\" && printf '%%PDF' > \"$out/${name%.*}.pdf\"\n");
        job.context.job.options = {{"format", "pdf"}, {"libreofficePath", soffice.native()}};
        EXPECT_EQ(job.run_error(), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(testing::read_file(job.dir / "out" / "report.pdf"), "%PDF");
        } else {
            EXPECT_FALSE(fs::exists(ran));
            EXPECT_TRUE(job.progress.empty());
            EXPECT_TRUE(fs::is_empty(job.context.job.output_dir));
        }
    }
}

TEST(DocsJob, WithoutAnInputEndsWithNoInput)
{
    RecordedJob job("a.md");
    job.context.job.inputs.clear();
    job.context.job.options = {{"format", "html"}};
    EXPECT_EQ(job.run_error(), "no input");
    EXPECT_TRUE(job.progress.empty());
}

} // namespace
} // namespace ruvo
