// The program's reads of PDFs in short-lived workers: each gives what the read in this
// process gives, and a worker that ends abruptly fails that read only, with the PDF
// jobs' messages, while the next read answers.
#include "engines/pdf/pdf_readings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/job_engines.h"
#include "engines/pdf/forms/form_fields.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/render/thumbnails.h"
#include "engines/pdf/text/page_text.h"
#include "engines/pdf/to_office.h"
#include "runtime/machine_share.h"
#include "runtime/processors.h"
#include "support/error_text.h"
#include "support/pdf_form_fixture.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::error_text;

json chars_json(const std::vector<std::vector<PageChar>>& pages)
{
    json all = json::array();
    for (const auto& page : pages)
        for (const PageChar& c : page)
            all.push_back({static_cast<std::uint32_t>(c.ch), c.x0, c.x1, c.y0, c.y1});
    return all;
}

struct Reading {
    const char* name;
    // Through the program's way of reading (a worker once the runner is set).
    std::function<json(const fs::path&)> read;
    // The same read in this process.
    std::function<json(const fs::path&)> here;
};

const Reading kReadings[] = {
    {"thumbnails", [](const fs::path& pdf) { return json(read_thumbnails(pdf, 120)); },
     [](const fs::path& pdf) { return json(pdf_thumbnails(pdf, 120)); }},
    {"form fields", [](const fs::path& pdf) { return json(form_fields_json(read_form_fields(pdf))); },
     [](const fs::path& pdf) { return json(form_fields_json(list_form_fields(pdf))); }},
    {"page texts", [](const fs::path& pdf) { return json(read_page_texts(pdf)); },
     [](const fs::path& pdf) { return json(page_texts(pdf)); }},
    {"text layer", [](const fs::path& pdf) { return json(read_has_text_layer(pdf)); },
     [](const fs::path& pdf) { return json(has_text_layer(pdf)); }},
    {"page characters", [](const fs::path& pdf) { return chars_json(read_page_chars(pdf)); },
     [](const fs::path& pdf) { return chars_json(page_chars(pdf)); }},
};

class PdfReadingsInWorkers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        testing::use_test_programs();
        set_reading_runner(pdf_readings_in_workers([] { return std::size_t{1}; }));
        text = dir.write("report.pdf", testing::text_pdf(3));
        form = dir.write("form.pdf", testing::form_fixture_pdf());
    }
    void TearDown() override { set_reading_runner(nullptr); }

    testing::ScratchDir dir;
    fs::path text;
    fs::path form;
};

TEST_F(PdfReadingsInWorkers, AnswerAsTheReadsInThisProcess)
{
    for (const Reading& reading : kReadings) {
        for (const fs::path& pdf : {text, form}) {
            EXPECT_EQ(reading.read(pdf), reading.here(pdf)) << reading.name << " of " << pdf.filename();
        }
    }
    // Errors too: the worker's error crosses whole.
    const fs::path damaged = dir.write("damaged.pdf", "%PDF-1.7\nnot a PDF after all\n");
    for (const Reading& reading : kReadings) {
        const std::string expected = error_text([&] { reading.here(damaged); });
        EXPECT_NE(expected, "") << reading.name;
        EXPECT_EQ(error_text([&] { reading.read(damaged); }), expected) << reading.name;
    }
}

TEST_F(PdfReadingsInWorkers, AWorkerThatEndsAbruptlyFailsThatReadOnly)
{
    // The real worker for every request but those of the PDFs named for an ending: the
    // stand-in ends as a crash in PDFium while loading page 2 or before any page, or as
    // the memory limit does (the worker says so, then ends), or killed by someone else.
    const fs::path worker = fs::read_symlink("/proc/self/exe").parent_path() / "ruvo-job-worker";
    testing::write_script(dir / "bin" / "ruvo-job-worker", "case \"$(cat \"$1\")\" in\n"
                                                           "*crash-on-page-2*) echo '{\"page\": 1}'; "
                                                           "echo '{\"page\": 2}'; kill -SEGV $$ ;;\n"
                                                           "*crash-on-opening*) kill -ABRT $$ ;;\n"
                                                           "*out-of-memory*) echo '{\"error\": {\"kind\": "
                                                           "\"message\", \"payload\": \"this PDF needs more memory "
                                                           "than the app allows\"}}'; exit 1 ;;\n"
                                                           "*killed*) kill -KILL $$ ;;\n"
                                                           "esac\n"
                                                           "exec '" +
                                                               worker.string() + "' \"$@\"");
    fs::create_directory_symlink(fs::path(std::getenv("RUVO_BIN_DIR")) / "pdfium", dir / "bin" / "pdfium");
    const testing::ScopedEnv stand_in("RUVO_BIN_DIR", (dir / "bin").string());
    const std::pair<const char*, const char*> endings[] = {
        {"crash-on-page-2.pdf", "the PDF is damaged (page 2 could not be read)"},
        {"crash-on-opening.pdf", "the PDF is damaged (it could not be read)"},
        {"out-of-memory.pdf", "this PDF needs more memory than the app allows"},
        {"killed.pdf", "this PDF could not be processed (its work stopped unexpectedly)"},
    };
    for (const Reading& reading : kReadings) {
        for (const auto& [name, message] : endings) {
            const fs::path pdf = dir.write(name, testing::text_pdf(3));
            EXPECT_EQ(error_text([&] { reading.read(pdf); }), message) << reading.name << " of " << name;
            EXPECT_EQ(reading.read(text), reading.here(text)) << reading.name << " after " << name;
        }
    }
}

// A reading is no job of the queue: a thumbnail taken while a job runs leaves that job's
// processors as they are.
TEST_F(PdfReadingsInWorkers, AReadingLeavesTheRunningJobsProcessorsAsTheyAre)
{
    if (usable_processors() < 2) GTEST_SKIP() << "one processor cannot be shared";
    const auto job = start_job_share(1);
    std::vector<unsigned> told;
    const auto watching = job->on_resize([&](unsigned processors) { told.push_back(processors); });
    EXPECT_EQ(json(read_thumbnails(text, 120)), json(pdf_thumbnails(text, 120)));
    EXPECT_EQ(told, std::vector<unsigned>{});
    EXPECT_EQ(job->processors(), usable_processors());
}

} // namespace
} // namespace ruvo
