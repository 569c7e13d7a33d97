// What the image engine's encoders write beside the tools by hand, on the same
// pictures in one run: JPEG at quality 85 against libvips and ImageMagick, AVIF against
// avifenc at the same quantizer, PNG against ImageMagick and libvips; and pictures
// tagged with Adobe RGB, ProPhoto and CMYK profiles made PNG by the engine and by
// ImageMagick's profile-aware conversion. Sizes are exact; quality is PSNR against the
// source (ImageMagick's `compare`); times are wall-clock, one run each.
// Run: build/release/encoder_sizes_bench

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/image/process_images.h"
#include "fs/outputs.h"
#include "picture/encode/avif.h"
#include "platform/child_process.h"

namespace fs = std::filesystem;
using namespace ruvo;

namespace
{

// Ends in a slash because profile names are joined straight onto it, as in kProfiles + "srgb.icc".
const std::string kProfiles = "/usr/share/color/icc/ghostscript/";

// Runs a program given as its path followed by its arguments, so the list must hold at least the
// path. The exit code is left to the caller: must() treats a non-zero one as fatal, while psnr()
// expects one.
ChildResult run(const std::vector<std::string>& command)
{
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(10);
    return run_child({command.front(), {command.begin() + 1, command.end()}}, options);
}

// Ends the whole bench on a non-zero exit code, after printing the tail of the tool's error
// output. The code after a call can therefore count on the tool having reported success.
void must(const std::vector<std::string>& command)
{
    const ChildResult result = run(command);
    if (result.exit_code == 0) return;
    std::cerr << command.front() << " failed\n";
    for (const auto& line : result.stderr_tail)
        std::cerr << line << '\n';
    std::exit(1);
}

// PSNR of `picture` against `source` as ImageMagick's compare reports it; AVIF files
// are decoded by avifdec first (ImageMagick 6 reads their colours wrongly).
double psnr(const fs::path& source, const fs::path& picture)
{
    fs::path readable = picture;
    if (picture.extension() == ".avif") {
        // replace_extension changes the path it is called on, so it works on a copy: a.avif stays
        // in `picture` and the decoded file becomes a.decoded.png beside it.
        readable = fs::path(picture).replace_extension(".decoded.png");
        must({"/usr/bin/avifdec", picture.string(), readable.string()});
    }
    // Uses run() and not must() because compare exits with 1 when the pictures merely differ,
    // which is the usual case after a lossy encoder.
    const ChildResult result =
        run({"/usr/bin/compare", "-metric", "PSNR", source.string(), readable.string(), "null:"});
    // compare prints the metric on stderr, and null: discards its difference picture. atof takes
    // the number at the start of the last line; with no output, or text that is no number, the
    // table shows 0.
    return result.stderr_tail.empty() ? 0 : std::atof(result.stderr_tail.back().c_str());
}

// One conversion's result. The path is read later for size and PSNR, so the file must not be
// overwritten before its table rows are printed.
struct Timed {
    fs::path file;
    double seconds = 0;
};

// `file` is where the command is expected to write; it is only handed back with the time, not
// passed to the command. The time covers the whole process, its start included.
Timed timed(const std::vector<std::string>& command, const fs::path& file)
{
    const auto start = std::chrono::steady_clock::now();
    must(command);
    return {file, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Runs the engine inside this process, so its time has no process start in it, unlike that of
// timed(). Each call empties `folder`, which deletes the file an earlier call returned for the
// same folder.
Timed engine(const fs::path& input, const fs::path& folder, const nlohmann::json& options)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The clock starts once the folder is ready, so it covers reading the options and processing
    // the picture but not the cleaning up.
    const auto start = std::chrono::steady_clock::now();
    // Progress is ignored and the second callback never asks to stop. The last argument, which
    // ai_steps_bench fills with a model lookup, stays empty because no options used here ask for
    // an AI step.
    const auto written = process_images(
        {input}, folder, parse_image_options(options), [](double) {}, [] { return false; }, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (written.size() != 1) {
        std::cerr << "the engine wrote nothing for " << input << '\n';
        std::exit(1);
    }
    return {written.front(), seconds};
}

// A test picture: the label for the table rows, and the PNG that PSNR is measured against.
struct Source {
    std::string name;
    fs::path png;
};

// Draws the pictures with ImageMagick as source0.png, source1.png and so on. Order matters for the
// first one: main() passes it to profile_table() as the photo. The fixed seeds keep the plasma and
// the grain from changing at random between runs.
std::vector<Source> make_sources(const fs::path& dir)
{
    const std::vector<std::pair<std::string, std::vector<std::string>>> recipes{
        {"photo: plasma", {"-size", "1600x1200", "-seed", "3", "plasma:fractal", "-blur", "0x1"}},
        {"photo: plasma with grain",
         {"-size", "1600x1200", "-seed", "7", "plasma:fractal", "-blur", "0x2", "-attenuate", "0.4", "+noise",
          "Gaussian"}},
        {"photo: rose", {"rose:", "-filter", "Lanczos", "-resize", "1120x736"}},
        {"artwork: logo", {"logo:"}},
        {"artwork: chart",
         {"-size",
          "1200x900",
          "xc:white",
          "-fill",
          "#3070c0",
          "-draw",
          "rectangle 100,100 600,500",
          "-fill",
          "#e04030",
          "-draw",
          "circle 800,600 1000,700",
          "-fill",
          "#20a060",
          "-draw",
          "polygon 700,100 1100,150 900,400",
          "-fill",
          "black",
          "-pointsize",
          "48",
          "-annotate",
          "+100+800",
          "Quarterly figures 2026"}},
    };
    std::vector<Source> sources;
    int n = 0;
    for (const auto& [name, args] : recipes) {
        const fs::path png = dir / ("source" + std::to_string(n++) + ".png");
        std::vector<std::string> command{"/usr/bin/convert"};
        command.insert(command.end(), args.begin(), args.end());
        // TrueColor with the PNG24: prefix stores plain 8-bit RGB. Without them convert could pick
        // a palette for pictures of few colours, such as the logo, and the sources would differ in
        // kind.
        command.insert(command.end(), {"-type", "TrueColor", "PNG24:" + png.string()});
        must(command);
        sources.push_back({name, png});
    }
    return sources;
}

double kib(const fs::path& file)
{
    return static_cast<double>(fs::file_size(file)) / 1024.0;
}

// The last column is the engine's size over the tool's: 90 KiB against 100 KiB gives 0.90, so
// below 1 the engine's file is the smaller. The engine's own row is 1.00.
void jpeg_table(const std::vector<Source>& sources, const fs::path& dir)
{
    std::printf("\n### JPEG, quality 85\n\n| picture | tool | size | PSNR | engine ÷ tool |\n|---|---|---|---|---|\n");
    for (const Source& s : sources) {
        const Timed ours = engine(s.png, dir / "engine", {{"format", "jpg"}, {"quality", 85}});
        // vips reads its save options from brackets after the output name, so the plain path is
        // given separately for the size and PSNR.
        const Timed vips =
            timed({"/usr/bin/vips", "copy", s.png.string(), (dir / "v.jpg").string() + "[Q=85]"}, dir / "v.jpg");
        const Timed magick =
            timed({"/usr/bin/convert", s.png.string(), "-quality", "85", (dir / "m.jpg").string()}, dir / "m.jpg");
        for (const auto& [tool, t] : {std::pair{"image engine", ours}, {"vips", vips}, {"ImageMagick", magick}}) {
            std::printf("| %s | %s | %.1f KiB | %.2f dB | %.2f |\n", s.name.c_str(), tool, kib(t.file),
                        psnr(s.png, t.file), kib(ours.file) / kib(t.file));
        }
    }
}

void avif_table(const std::vector<Source>& sources, const fs::path& dir)
{
    const int quality = 85;
    // The quantizer comes from the same function and quality number as the engine's side, so
    // changing `quality` moves both.
    const std::string q = std::to_string(avif_quantizer(quality));
    std::printf("\n### AVIF, quality %d (quantizer %s), YUV 4:4:4\n\n| picture | tool | size | PSNR | time | engine ÷ "
                "tool |\n|---|---|---|---|---|---|\n",
                quality, q.c_str());
    for (const Source& s : sources) {
        const Timed ours = engine(s.png, dir / "engine", {{"format", "avif"}, {"quality", quality}});
        // Equal minimum and maximum pin avifenc to that one quantizer, for colour and alpha alike;
        // a range would let it choose its own and the sizes would no longer compare.
        const Timed tool = timed({"/usr/bin/avifenc", "-s", "6", "-j", "all", "-y", "444", "--min", q, "--max", q,
                                  "--minalpha", q, "--maxalpha", q, s.png.string(), (dir / "a.avif").string()},
                                 dir / "a.avif");
        for (const auto& [name, t] : {std::pair{"image engine", ours}, {"avifenc -s 6", tool}}) {
            std::printf("| %s | %s | %.1f KiB | %.2f dB | %.0f ms | %.2f |\n", s.name.c_str(), name, kib(t.file),
                        psnr(s.png, t.file), t.seconds * 1000, kib(ours.file) / kib(t.file));
        }
    }
}

// Has no PSNR column: PNG is lossless, so size and time are what differ.
void png_table(const std::vector<Source>& sources, const fs::path& dir)
{
    std::printf("\n### PNG\n\n| picture | tool | size | time | engine ÷ tool |\n|---|---|---|---|---|\n");
    for (const Source& s : sources) {
        // A photo that went through JPEG once, as photos do.
        const fs::path input = dir / "input.jpg";
        must({"/usr/bin/convert", s.png.string(), "-quality", "92", input.string()});
        const Timed ours = engine(input, dir / "engine", {{"format", "png"}});
        const Timed magick = timed({"/usr/bin/convert", input.string(), (dir / "m.png").string()}, dir / "m.png");
        const Timed vips = timed({"/usr/bin/vips", "copy", input.string(), (dir / "v.png").string()}, dir / "v.png");
        for (const auto& [tool, t] : {std::pair{"image engine", ours}, {"ImageMagick", magick}, {"vips", vips}}) {
            std::printf("| %s | %s | %.1f KiB | %.0f ms | %.2f |\n", s.name.c_str(), tool, kib(t.file),
                        t.seconds * 1000, kib(ours.file) / kib(t.file));
        }
    }
}

// Takes one photo into each profile and back to sRGB. The JPEG at quality 95 and the trip through
// the other colour space cost some PSNR in all three rows, so compare the rows with each other and
// not with a perfect score.
void profile_table(const Source& photo, const fs::path& dir)
{
    std::printf("\n### Tagged pictures to PNG (%s), PSNR against the sRGB source\n\n| profile | tool | PSNR |\n"
                "|---|---|---|\n",
                photo.name.c_str());
    const std::vector<std::pair<std::string, std::string>> tagged{
        {"Adobe RGB (JPEG)", "a98.icc"}, {"ProPhoto (JPEG)", "rommrgb.icc"}, {"CMYK (JPEG)", "default_cmyk.icc"}};
    for (const auto& [name, profile] : tagged) {
        const fs::path file = dir / ("tagged-" + profile + ".jpg");
        // The first -profile only tags the untagged source as sRGB; the second then converts from
        // it. With the second alone, convert would attach the profile and leave the pixels as they
        // were.
        must({"/usr/bin/convert", photo.png.string(), "-profile", kProfiles + "srgb.icc", "-profile",
              kProfiles + profile, "-quality", "95", file.string()});
        const Timed ours = engine(file, dir / "engine", {{"format", "png"}});
        const fs::path magick = dir / "m.png";
        // The file carries its profile already, so a single -profile converts here. -strip has to
        // follow it, since it removes the profile the conversion starts from.
        must({"/usr/bin/convert", file.string(), "-profile", kProfiles + "srgb.icc", "-strip", magick.string()});
        const fs::path ignored = dir / "plain.png";
        // Stripping first throws the profile away before any conversion: RGB values stay as
        // stored, and CMYK goes through ImageMagick's plain formula. This row shows what ignoring
        // the profile costs.
        must({"/usr/bin/convert", file.string(), "-strip", "-colorspace", "sRGB", ignored.string()});
        std::printf("| %s | image engine | %.2f dB |\n", name.c_str(), psnr(photo.png, ours.file));
        std::printf("| %s | ImageMagick -profile sRGB | %.2f dB |\n", name.c_str(), psnr(photo.png, magick));
        std::printf("| %s | profile ignored | %.2f dB |\n", name.c_str(), psnr(photo.png, ignored));
    }
}

} // namespace

// The tables share one folder and reuse names such as m.png and engine/, which works because each
// prints its rows before the next conversion overwrites the files.
int main()
{
    const WorkDir work;
    const auto sources = make_sources(work.path());
    jpeg_table(sources, work.path());
    avif_table(sources, work.path());
    png_table(sources, work.path());
    profile_table(sources.front(), work.path());
    return 0;
}
