// A 4000 × 3000 JPEG photo made 1200 pixels wide, as WebP and as JPEG at quality 80:
// through the image engine, beside `vips thumbnail` (libvips) and ImageMagick's
// `convert -resize`. Every run is a fresh process measured by /usr/bin/time, so the
// three pay alike for starting and all report their peak memory.
// Run: build/release/image_bench [runs per tool, default 5]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/image/process_images.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "support/timed_run.h"

namespace fs = std::filesystem;
using namespace ruvo;
using ruvo::bench::Measured;
using ruvo::bench::median_of;

namespace
{

// The child's side of the bench: one conversion in a process of its own. It exits with 0 only if
// the engine wrote exactly one file.
int convert_once(const fs::path& input, const fs::path& folder, const std::string& format)
{
    // Only the width is given; keeping the picture's shape, 4000 × 3000 becomes 1200 × 900, the
    // size the two other tools are asked for.
    const auto options =
        parse_image_options({{"format", format}, {"quality", 80}, {"resize", {{"mode", "max"}, {"width", 1200}}}});
    const auto written = process_images(
        {input}, folder, options, [](double) {}, [] { return false; }, {});
    return written.size() == 1 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the run count is read: atoi("--convert") is 0, which the next line would
    // raise to 1, and the child would start a whole bench with children of its own.
    if (argc == 5 && std::strcmp(argv[1], "--convert") == 0) return convert_once(argv[2], argv[3], argv[4]);
    // atoi gives 0 for text that is no number, so such an argument, 0 or a negative one all mean
    // one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const WorkDir work;
    const fs::path source = work.path() / "photo.jpg";
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(5);
    // Made once, outside the measured runs, so every tool reads the same file.
    if (run_child(
            {"/usr/bin/convert",
             {"-size", "4000x3000", "-seed", "3", "plasma:fractal", "-blur", "0x1", "-quality", "90", source.string()}},
            options)
            .exit_code != 0) {
        std::cerr << "could not make the source picture\n";
        return 1;
    }
    // The engine is measured by starting this same program again with --convert.
    const std::string self = executable_path()->string();
    std::printf("4000x3000 JPEG -> 1200 px wide, quality 80; median of %d runs; %u processors\n\n", runs,
                std::thread::hardware_concurrency());
    std::printf("| output | tool | time | peak memory | engine ÷ tool |\n|---|---|---|---|---|\n");
    // The name serves as folder, file extension and the engine's format option, so a new entry
    // must suit all three.
    for (const std::string format : {"webp", "jpg"}) {
        const fs::path out = work.path() / format;
        const Measured engine = median_of(runs, {self, "--convert", source.string(), out.string(), format}, out);
        // The bracketed part is a save option for vips and not part of the file's name.
        const Measured vips = median_of(
            runs, {"/usr/bin/vips", "thumbnail", source.string(), (out / ("v." + format + "[Q=80]")).string(), "1200"},
            out);
        // "1200x" fixes the width and lets the height follow, giving 900.
        const Measured magick = median_of(runs,
                                          {"/usr/bin/convert", source.string(), "-resize", "1200x", "-quality", "80",
                                           (out / ("m." + format)).string()},
                                          out);
        // The ratio is the engine's time over the tool's: 300 ms against 400 ms gives 0.75, so
        // below 1 the engine is faster. Its own row is 1.00.
        const auto row = [&](const char* tool, const Measured& m) {
            std::printf("| %s | %s | %.0f ms | %.0f MiB | %.2f |\n", format.c_str(), tool, m.seconds * 1000,
                        m.peak_kib / 1024.0, engine.seconds / m.seconds);
        };
        row("image engine", engine);
        row("vips thumbnail", vips);
        row("convert -resize", magick);
    }
    return 0;
}
