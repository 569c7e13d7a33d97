// scan with a stand-in for the image engine that records what it was asked and
// writes a PDF of scanned pages; the recognition is the real one.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::error_text;
using testing::ScopedEnv;
using testing::ScratchDir;

// What the image engine writes for the pictures: their combined PDF, named after the first.
fs::path write_combined(const fs::path& folder);

// Fixture whose run() puts a lambda in the image engine's place: it notes the request in the
// asked_ members, then throws or hands back a ready-made PDF. The job gets that PDF as the
// engine's result, so the tests can compare the request, the reported progress and the files left
// in the folders.
class Scan : public testing::PdfJobFolders
{
  public:
    // Public and static because write_combined, a free function with no fixture object, reads it.
    // It stays empty until SetUpTestSuite has run.
    static inline std::string combined;

  protected:
    // The two pictures and their combined PDF are made once and shared by the tests, which only
    // read them.
    static void SetUpTestSuite()
    {
        scans = std::make_unique<ScratchDir>();
        const fs::path first = testing::scanned_text(*scans / "page1.jpg", "Quarterly harvest report");
        const fs::path second = testing::scanned_text(*scans / "page2.jpg", "Second bicycle inventory");
        combined = testing::scan_pages_pdf({testing::read_file(first), testing::read_file(second)});
    }
    static void TearDownTestSuite() { scans.reset(); }

    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
    }

    // Runs the job on both pictures with English recognition. The options name no quality, so
    // asked_quality shows the job's own default.
    std::vector<fs::path> run(std::stop_token stop = {})
    {
        const PicturesPdfFn pictures = [&](const PicturesPdfRequest& request) {
            request.progress(0.5); // the image engine reports as it goes; the job shows none of it
            asked_inputs = request.pictures;
            asked_folder = request.output_dir;
            asked_quality = request.quality;
            // Thrown only after the request is recorded and before the stop is looked at, so a set
            // picture_error wins over a cancel.
            if (picture_error) throw *picture_error;
            if (request.cancelled()) throw EngineError::cancelled();
            return write_combined(request.output_dir);
        };
        const std::vector<fs::path> inputs{*scans / "page1.jpg", *scans / "page2.jpg"};
        return run_pdf_job(
            inputs, out.path(), {{"op", "scan"}, {"languages", {"eng"}}}, [this](double f) { progress.push_back(f); },
            stop, pictures);
    }

    static inline std::unique_ptr<ScratchDir> scans;
    ScratchDir bin;
    std::optional<EngineError> picture_error;
    std::vector<fs::path> asked_inputs;
    fs::path asked_folder;
    int asked_quality = 0;
    // Collects over every run() of one test; nothing clears it in between.
    std::vector<double> progress;
};

// The temporary stream closes at the end of its statement, so the file is complete before its path
// is returned.
fs::path write_combined(const fs::path& folder)
{
    const fs::path pdf = folder / "page1.pdf";
    std::ofstream(pdf, std::ios::binary) << Scan::combined;
    return pdf;
}

TEST_F(Scan, ThePicturesBecomeOneSearchablePdfAndNoTextFile)
{
    const auto written = run();
    const fs::path pdf = out / "page1 (searchable).pdf";
    ASSERT_EQ(written, std::vector<fs::path>{pdf});
    EXPECT_EQ(out.names(), std::vector<std::string>{"page1 (searchable).pdf"});
    EXPECT_EQ(asked_inputs, (std::vector<fs::path>{*scans / "page1.jpg", *scans / "page2.jpg"}));
    EXPECT_EQ(asked_quality, 85);
    EXPECT_EQ(asked_folder.parent_path(), temp.path()); // a work folder, now gone
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
    EXPECT_EQ(testing::page_count(pdf), 2);
    // The word is only in the second picture, so finding it on page 2 proves both the recognition
    // and the page order.
    EXPECT_NE(testing::page_text(pdf, 2).find("bicycle"), std::string::npos);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.2);
    EXPECT_TRUE(testing::recognition_progress({progress.begin() + 1, progress.end()}, 0.2, 0.8));
}

TEST_F(Scan, AnImageEngineFailureOrStopEndsItWithNothingLeft)
{
    picture_error = EngineError::unsupported("cannot read page2.jpg");
    EXPECT_EQ(error_text([&] { run(); }), "Unsupported or damaged file: cannot read page2.jpg");
    expect_nothing_left();

    // Left set, it would be thrown again in place of the cancel.
    picture_error.reset();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(error_text([&] { run(stop.get_token()); }), "Cancelled");
    expect_nothing_left();
    // Covers both runs above: neither got as far as the first report of 0.2.
    EXPECT_EQ(progress, std::vector<double>{});
}

TEST_F(Scan, ARecognitionFailureRemovesTheCombinedPdf)
{
    // A program folder with the English data only.
    fs::create_directories(bin / "tesseract" / "tessdata");
    fs::create_symlink(fs::path(std::getenv("RUVO_TEST_PROGRAMS")) / "tesseract" / "tessdata" / "eng.traineddata",
                       bin / "tesseract" / "tessdata" / "eng.traineddata");
    ScopedEnv bin_dir("RUVO_BIN_DIR", bin.path().string());
    // Calls the job directly because run() always asks for eng, the one language this folder has.
    EXPECT_EQ(error_text([&] {
                  run_pdf_job({*scans / "page1.jpg"}, out.path(), {{"op", "scan"}, {"languages", {"amh"}}}, {}, {},
                              [](const PicturesPdfRequest& request) { return write_combined(request.output_dir); });
              }),
              "OCR language data for amh is missing. Reinstall the app.");
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
