// PDF compression at each quality level, side by side in one run with the route it
// replaced (qpdf alone, which re-encodes pictures only at its fixed JPEG quality and
// never touches JPEGs) and with Ghostscript's "/ebook" preset; with `dpi` 150 at medium
// too. The documents: three written here at start (pages of scanned-looking grey
// pictures, photo-like colour pictures stored losslessly, and the same photos as JPEG)
// and real manuals with figures from Debian's documentation packages. A summary at the
// end sums the sizes over all documents per route. Run with RUVO_BIN_DIR set to the
// program folder (PDFium).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/pdf/compress_runs.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"
#include "platform/child_process.h"
#include "support/pdf_writer.h"

namespace
{

namespace fs = std::filesystem;
using ruvo::bench::corpus_dir;

struct Picture {
    int width = 0;
    int height = 0;
    bool colour = false;
    std::string pixels;
};

// A cheap repeatable noise source, so every run measures the same documents.
struct Noise {
    std::uint32_t state = 12345;
    int next(int span)
    {
        state = state * 1664525U + 1013904223U;
        return static_cast<int>((state >> 16) % static_cast<std::uint32_t>(span)) - span / 2;
    }
};

std::uint8_t clamp_byte(double v)
{
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Light paper with lines of dark "words" and scanner grain, a letter page scanned at `dpi`.
Picture scan_page(int seed, int dpi = 200)
{
    Picture picture{17 * dpi / 2, 11 * dpi, false, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    Noise noise{static_cast<std::uint32_t>(seed)};
    for (int y = 0; y < picture.height; ++y) {
        // The layout is drawn in 200-dpi units, so every resolution shows the same page.
        const int py = y * 200 / dpi;
        const bool text_line = (py % 60) > 20 && (py % 60) < 48 && py > 150 && py < 2050;
        for (int x = 0; x < picture.width; ++x) {
            const int px = x * 200 / dpi;
            const bool ink =
                text_line && px > 150 && px < 1550 && ((px / 23 + py / 60 + seed) % 7) != 0 && (px % 23) < 19;
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                clamp_byte((ink ? 40.0 : 235.0) + noise.next(24));
        }
    }
    return picture;
}

// Smooth colour fields with fine detail and sensor noise, like a photograph.
Picture photo_page(int seed, int width = 1600, int height = 1200)
{
    Picture picture{width, height, true, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    Noise noise{static_cast<std::uint32_t>(seed * 7 + 1)};
    std::size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double u = x / static_cast<double>(width);
            const double v = y / static_cast<double>(height);
            const double detail = 18 * std::sin(x * 0.09 + seed) * std::cos(y * 0.07);
            picture.pixels[at++] = clamp_byte(120 + 90 * std::sin(3 * u + seed) + detail + noise.next(10));
            picture.pixels[at++] = clamp_byte(110 + 80 * std::cos(2 * v + u) + detail + noise.next(10));
            picture.pixels[at++] = clamp_byte(100 + 70 * std::sin(4 * (u + v)) - detail + noise.next(10));
        }
    }
    return picture;
}

// One picture per page, stored uncompressed; qpdf then writes it with Flate.
std::string picture_pdf(const std::vector<Picture>& pictures)
{
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        const std::size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        const std::string draw = "q 612 0 0 792 0 0 cm /Im0 Do Q";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
                          std::to_string(p.height) + " /ColorSpace " + (p.colour ? "/DeviceRGB" : "/DeviceGray") +
                          " /BitsPerComponent 8 /Length " + std::to_string(p.pixels.size()) + " >>\nstream\n" +
                          p.pixels + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pictures.size()) + " >>";
    return ruvo::testing::assemble_pdf(objects, "%PDF-1.4\n");
}

void run(const std::string& program, std::vector<std::string> args)
{
    const auto result = ruvo::run_child({"/usr/bin/" + program, std::move(args)}, {});
    if (result.exit_code != 0 && result.exit_code != 3) throw std::runtime_error(program + " failed");
}

enum class Route { TodayHigh, TodayMedium, TodayLow, High, Medium, Low, MediumDpi150, GsEbook };

struct RouteName {
    Route route;
    const char* name;
};

const RouteName kRoutes[] = {
    {Route::TodayHigh, "qpdf-only-high"},
    {Route::TodayMedium, "qpdf-only-medium"},
    {Route::TodayLow, "qpdf-only-low"},
    {Route::High, "high"},
    {Route::Medium, "medium"},
    {Route::Low, "low"},
    {Route::MediumDpi150, "medium-dpi150"},
    {Route::GsEbook, "gs-ebook"},
};

// The compress operation as a job runs it, into its own output folder.
void compress_job(const fs::path& in, const fs::path& out, const char* level, std::optional<std::uint32_t> dpi)
{
    const fs::path folder = corpus_dir() / "job";
    fs::remove_all(folder);
    fs::create_directories(folder);
    nlohmann::json options = {{"op", "compress"}, {"level", level}};
    if (dpi) options["dpi"] = *dpi;
    const auto written = ruvo::run_pdf_job({in}, folder, options, [](double) {}, {});
    fs::rename(written.at(0), out);
}

void compress(Route route, const fs::path& in, const fs::path& out)
{
    switch (route) {
    case Route::TodayHigh:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::High, out), {});
        break;
    case Route::TodayMedium:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::Medium, out), {});
        break;
    case Route::TodayLow:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::Low, out), {});
        break;
    case Route::High:
        compress_job(in, out, "high", std::nullopt);
        break;
    case Route::Medium:
        compress_job(in, out, "medium", std::nullopt);
        break;
    case Route::Low:
        compress_job(in, out, "low", std::nullopt);
        break;
    case Route::MediumDpi150:
        compress_job(in, out, "medium", 150);
        break;
    case Route::GsEbook:
        run("gs", ruvo::bench::gs_ebook_args(in, out));
        break;
    }
}

struct Document {
    std::string name;
    fs::path path;
};

// Debian manuals with photographs, screenshots, plots and music (expeyes-doc-en,
// gutenprint-doc, gri-pdf-doc, fonts-sil-abyssinica, lilypond-doc-pdf); the ones not
// installed are left out.
const char* const kManuals[] = {
    "/usr/share/expeyes/doc/en-eyes.pdf",
    "/usr/share/expeyes/doc/en-eyesj.pdf",
    "/usr/share/expeyes/doc/en-eyesj-progman.pdf",
    "/usr/share/doc/gutenprint-doc/gutenprint-users-manual.pdf",
    "/usr/share/doc/gri/gri.pdf.gz",
    "/usr/share/doc/fonts-sil-abyssinica/documentation/AbyssinicaSILFontFeatures.pdf.gz",
    "/usr/share/doc/lilypond/html/Documentation/essay.pdf",
};

std::vector<Document> make_corpus()
{
    const fs::path dir = corpus_dir();
    const auto write = [&](const std::string& name, const std::vector<Picture>& pictures) {
        const fs::path raw = dir / (name + ".raw.pdf");
        std::ofstream(raw, std::ios::binary) << picture_pdf(pictures);
        const fs::path pdf = dir / (name + ".pdf");
        run("qpdf", {raw.native(), pdf.native()}); // qpdf compresses the pictures with Flate
        fs::remove(raw);
        return pdf;
    };
    std::vector<Document> documents{
        {"scan-grey-flate", write("scan", {scan_page(1), scan_page(2), scan_page(3)})},
        {"photo-rgb-flate", write("photos", {photo_page(1), photo_page(2), photo_page(3)})},
    };
    const fs::path jpeg = dir / "photos-jpeg.pdf";
    run("qpdf", {"--optimize-images", documents[1].path.native(), jpeg.native()});
    documents.push_back({"photo-rgb-jpeg", jpeg});
    std::vector<Picture> scans;
    for (int page = 1; page <= 10; ++page)
        scans.push_back(scan_page(page, 300));
    documents.push_back({"scans-300dpi-grey-flate", write("scans-300dpi", scans)});
    documents.push_back(
        {"photos-12mp-rgb-flate",
         write("photos-12mp", {photo_page(1, 4000, 3000), photo_page(2, 4000, 3000), photo_page(3, 4000, 3000)})});
    for (const fs::path manual : kManuals) {
        if (!fs::exists(manual)) continue;
        fs::path copy = dir / manual.filename();
        if (manual.extension() == ".gz") {
            copy.replace_extension();
            const auto unpacked = ruvo::run_child({"/usr/bin/gzip", {"-dc", manual.native()}}, {});
            std::ofstream(copy, std::ios::binary) << unpacked.stdout_bytes;
        } else {
            fs::copy_file(manual, copy, fs::copy_options::overwrite_existing);
        }
        documents.push_back({copy.stem().string(), copy});
    }
    return documents;
}

struct Measured {
    double bytes = 0;
    double seconds = 0;
};

// Every route's result per document, for the summary.
std::map<std::string, std::map<Route, Measured>>& results()
{
    static std::map<std::string, std::map<Route, Measured>> all;
    return all;
}

void compress_bench(benchmark::State& state, const Document& document, Route route)
{
    const auto start = std::chrono::steady_clock::now();
    const double output = ruvo::bench::time_compression(
        state, document.path, [route](const fs::path& in, const fs::path& out) { compress(route, in, out); });
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    results()[document.name][route] = {output, spent.count() / static_cast<double>(state.iterations())};
}

void print_summary(const std::vector<Document>& documents)
{
    std::map<Route, Measured> sum;
    double input = 0;
    std::printf("\n%-28s %10s", "document", "input");
    for (const RouteName& r : kRoutes)
        std::printf(" %16s", r.name);
    std::printf("\n");
    for (const Document& document : documents) {
        const double in = static_cast<double>(fs::file_size(document.path));
        input += in;
        std::printf("%-28s %9.0fK", document.name.c_str(), in / 1024);
        for (const RouteName& r : kRoutes) {
            const Measured m = results()[document.name][r.route];
            sum[r.route].bytes += m.bytes;
            sum[r.route].seconds += m.seconds;
            std::printf(" %9.0fK %5.2fs", m.bytes / 1024, m.seconds);
        }
        std::printf("\n");
    }
    std::printf("%-28s %9.0fK", "sum", input / 1024);
    for (const RouteName& r : kRoutes)
        std::printf(" %9.0fK %5.2fs", sum[r.route].bytes / 1024, sum[r.route].seconds);
    const auto ratio = [&sum](Route a, Route b) { return sum[a].bytes / sum[b].bytes; };
    const auto time_ratio = [&sum](Route a) { return sum[a].seconds / sum[Route::GsEbook].seconds; };
    std::printf("\nsize vs qpdf only: high %.3f, medium %.3f, low %.3f\n", ratio(Route::High, Route::TodayHigh),
                ratio(Route::Medium, Route::TodayMedium), ratio(Route::Low, Route::TodayLow));
    std::printf("size vs gs /ebook: medium-dpi150 %.3f\n", ratio(Route::MediumDpi150, Route::GsEbook));
    std::printf("time vs gs /ebook: high %.2f, medium %.2f, low %.2f, medium-dpi150 %.2f\n", time_ratio(Route::High),
                time_ratio(Route::Medium), time_ratio(Route::Low), time_ratio(Route::MediumDpi150));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    static const std::vector<Document> documents = make_corpus();
    // The process's first compress job pays for touching its memory the first time (about
    // 0.1 s here, page faults), which would land on whichever row comes first: one job
    // before the timed rows takes it.
    if (!documents.empty()) {
        const fs::path warm_up = documents.front().path.parent_path() / "warm-up.pdf";
        compress(Route::Medium, documents.front().path, warm_up);
        fs::remove(warm_up);
    }
    for (const Document& document : documents) {
        for (const RouteName& r : kRoutes) {
            benchmark::RegisterBenchmark(("compress/" + document.name + "/" + r.name).c_str(), compress_bench, document,
                                         r.route)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary(documents);
    std::error_code ignored;
    fs::remove_all(corpus_dir(), ignored);
    return 0;
}
