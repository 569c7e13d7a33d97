// PDF compression at each quality level against what a user would otherwise reach
// for: Ghostscript's "/ebook" preset and a plain lossless `qpdf --recompress-flate`.
// The documents are written here at start: pages of scanned-looking grey pictures,
// of photo-like colour pictures stored losslessly, and of the same photos as JPEG.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engines/pdf/compress_runs.h"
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

// Light paper with lines of dark "words" and scanner grain.
Picture scan_page(int seed)
{
    Picture picture{1700, 2200, false, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    Noise noise{static_cast<std::uint32_t>(seed)};
    for (int y = 0; y < picture.height; ++y) {
        const bool text_line = (y % 60) > 20 && (y % 60) < 48 && y > 150 && y < 2050;
        for (int x = 0; x < picture.width; ++x) {
            const bool ink = text_line && x > 150 && x < 1550 && ((x / 23 + y / 60 + seed) % 7) != 0 && (x % 23) < 19;
            picture.pixels[static_cast<std::size_t>(y) * picture.width + x] =
                clamp_byte((ink ? 40.0 : 235.0) + noise.next(24));
        }
    }
    return picture;
}

// Smooth colour fields with fine detail and sensor noise, like a photograph.
Picture photo_page(int seed)
{
    Picture picture{1600, 1200, true, {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    Noise noise{static_cast<std::uint32_t>(seed * 7 + 1)};
    std::size_t at = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const double u = x / 1600.0;
            const double v = y / 1200.0;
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

enum class Tool { High, Medium, Low, QpdfFlate, GsEbook };

void compress(Tool tool, const fs::path& in, const fs::path& out)
{
    switch (tool) {
    case Tool::High:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::High, out), {});
        break;
    case Tool::Medium:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::Medium, out), {});
        break;
    case Tool::Low:
        ruvo::run_qpdf(ruvo::qpdf_compress_args(in, ruvo::QualityLevel::Low, out), {});
        break;
    case Tool::QpdfFlate:
        run("qpdf", {"--recompress-flate", in.native(), out.native()});
        break;
    case Tool::GsEbook:
        run("gs", ruvo::bench::gs_ebook_args(in, out));
        break;
    }
}

struct Document {
    std::string name;
    fs::path path;
    double ebook_size = 0;
    double flate_size = 0;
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
    for (Document& document : documents) {
        const fs::path out = dir / "reference.pdf";
        compress(Tool::GsEbook, document.path, out);
        document.ebook_size = static_cast<double>(fs::file_size(out));
        compress(Tool::QpdfFlate, document.path, out);
        document.flate_size = static_cast<double>(fs::file_size(out));
        fs::remove(out);
    }
    return documents;
}

void compress_bench(benchmark::State& state, const Document& document, Tool tool)
{
    const double output = ruvo::bench::time_compression(
        state, document.path, [tool](const fs::path& in, const fs::path& out) { compress(tool, in, out); });
    state.counters["vs_ebook"] = output / document.ebook_size;
    state.counters["vs_flate"] = output / document.flate_size;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    static const std::vector<Document> documents = make_corpus();
    const std::map<Tool, const char*> tools{{Tool::High, "high"},
                                            {Tool::Medium, "medium"},
                                            {Tool::Low, "low"},
                                            {Tool::QpdfFlate, "qpdf-recompress-flate"},
                                            {Tool::GsEbook, "gs-ebook"}};
    for (const Document& document : documents) {
        for (const auto& [tool, name] : tools) {
            benchmark::RegisterBenchmark(("compress/" + document.name + "/" + name).c_str(), compress_bench, document,
                                         tool)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(3);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(corpus_dir(), ignored);
    return 0;
}
