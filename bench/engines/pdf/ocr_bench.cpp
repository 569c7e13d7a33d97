// A searchable PDF of a 10-page scanned document: our ocr operation (drawing the pages
// at 300 dpi, Tesseract page by page, qpdf joining) against the user's manual route on
// the same 300-dpi pages, `tesseract page.jpg out pdf` for each page and then
// `qpdf --empty --pages ...`. The pages are text drawn by ImageMagick. Run with
// RUVO_BIN_DIR set to the program folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engines/pdf/ocr_fixtures.h"
#include "engines/pdf/output_folder.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "engines/pdf/run_program.h"
#include "fs/outputs.h"
#include "support/ratio_reporter.h"

namespace
{

namespace fs = std::filesystem;

constexpr int kPages = 10;
constexpr int kWidth = 2480; // A4 at 300 dpi, upper half
constexpr int kHeight = 1754;

using ruvo::bench::run_program;
using ruvo::bench::time_into_empty_folder;

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const ruvo::WorkDir work;

// The scanned document, and its pages drawn at 300 dpi the way the user would hand them to Tesseract.
const fs::path& scanned_document()
{
    static const fs::path pdf = [] {
        std::vector<std::string> jpegs;
        for (int page = 1; page <= kPages; ++page) {
            std::string text;
            for (int line = 0; line < 12; ++line)
                text += "Page " + std::to_string(page) + " line " + std::to_string(line) +
                        ": the harvest was counted twice and stored in the northern barn.\n";
            const fs::path jpeg = work.path() / ("scan" + std::to_string(page) + ".jpg");
            run_program("/usr/bin/convert", {"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                             "xc:white", "-font", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                             "-pointsize", "11", "-density", "300", "-fill", "black", "-annotate",
                                             "+150+200", text, "-type", "TrueColor", "-quality", "85", jpeg.string()});
            jpegs.push_back(read_bytes(jpeg));
        }
        const fs::path document = work.path() / "scanned.pdf";
        std::ofstream(document, std::ios::binary) << ruvo::testing::scan_pages_pdf(jpegs, kWidth, kHeight);
        fs::create_directories(work.path() / "pages");
        ruvo::render_pages_jpeg(document, work.path() / "pages", 300, {}, {});
        return document;
    }();
    return pdf;
}

void ruvo_ocr(benchmark::State& state)
{
    const fs::path& pdf = scanned_document();
    const nlohmann::json options{{"op", "ocr"}, {"languages", {"eng"}}};
    time_into_empty_folder(state, work.path() / "ruvo",
                           [&](const fs::path& out) { ruvo::run_pdf_job({pdf}, out, options, {}, {}); });
}

void tesseract_by_hand(benchmark::State& state)
{
    scanned_document();
    const fs::path tessdata = fs::path(std::getenv("RUVO_BIN_DIR")) / "tesseract" / "tessdata";
    time_into_empty_folder(state, work.path() / "by-hand", [&](const fs::path& out) {
        std::vector<std::string> join{"--empty", "--pages"};
        for (int page = 1; page <= kPages; ++page) {
            const fs::path base = out / ("o" + std::to_string(page));
            run_program("/usr/bin/tesseract", {"--tessdata-dir", tessdata.string(),
                                               (work.path() / "pages" / ruvo::page_picture_name(page)).string(),
                                               base.string(), "-l", "eng", "--dpi", "300", "pdf"});
            join.push_back(base.string() + ".pdf");
        }
        join.insert(join.end(), {"--", (out / "searchable.pdf").string()});
        run_program("/usr/bin/qpdf", join);
    });
}

BENCHMARK(ruvo_ocr)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(tesseract_by_hand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ruvo::bench::RatioReporter reporter("ruvo_ocr", "tesseract_by_hand",
                                        "time ratio ocr / tesseract + qpdf (target <= 1.1)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
