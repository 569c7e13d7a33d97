// A 12000 × 8000 JPEG photo made at most 1600 pixels wide as JPEG at quality 80: the
// image engine beside `vipsthumbnail` (libvips, which shrinks while decoding the JPEG).
// Each run is a fresh process under /usr/bin/time (time and peak memory); the two run
// in pairs, one after the other, and the ratio is the median of the pairs' ratios, so
// a change of the machine's load weighs on both alike. Pin the bench to the cores to
// measure on, e.g. `taskset -c 6,7`: its children inherit the mask.
// Run: build/release/large_jpeg_bench [pairs, default 7]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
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
using ruvo::bench::time_run;

namespace
{

int convert_once(const fs::path& input, const fs::path& folder)
{
    const auto options =
        parse_image_options({{"format", "jpg"}, {"quality", 80}, {"resize", {{"mode", "max"}, {"width", 1600}}}});
    const auto written = process_images(
        {input}, folder, options, [](double) {}, [] { return false; }, {});
    return written.size() == 1 ? 0 : 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string load()
{
    std::ifstream loadavg("/proc/loadavg");
    std::string one;
    loadavg >> one;
    return one;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return convert_once(argv[2], argv[3]);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    const WorkDir work;
    const fs::path source = work.path() / "photo.jpg";
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(10);
    if (run_child({"/usr/bin/convert",
                   {"-size", "3000x2000", "-seed", "3", "plasma:fractal", "-blur", "0x1", "-resize", "12000x8000!",
                    "-quality", "90", source.string()}},
                  options)
            .exit_code != 0) {
        std::cerr << "could not make the source picture\n";
        return 1;
    }
    const std::string self = executable_path()->string();
    const fs::path ours_out = work.path() / "ours";
    const fs::path vips_out = work.path() / "vips";
    std::vector<Measured> ours;
    std::vector<Measured> vips;
    std::vector<double> time_ratios;
    std::vector<double> memory_ratios;
    for (int i = 0; i < pairs; ++i) {
        for (const fs::path& folder : {ours_out, vips_out}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        ours.push_back(time_run({self, "--convert", source.string(), ours_out.string()}));
        vips.push_back(time_run(
            {"/usr/bin/vipsthumbnail", source.string(), "-s", "1600x", "-o", (vips_out / "%s.jpg[Q=80]").string()}));
        time_ratios.push_back(ours.back().seconds / vips.back().seconds);
        memory_ratios.push_back(static_cast<double>(ours.back().peak_kib) / static_cast<double>(vips.back().peak_kib));
    }
    const auto seconds = [](const std::vector<Measured>& runs) {
        std::vector<double> all;
        for (const Measured& m : runs)
            all.push_back(m.seconds);
        return median(all);
    };
    const auto mib = [](const std::vector<Measured>& runs) {
        std::vector<double> all;
        for (const Measured& m : runs)
            all.push_back(static_cast<double>(m.peak_kib) / 1024.0);
        return median(all);
    };
    std::printf("12000x8000 JPEG -> at most 1600 px wide, JPEG quality 80; %d pairs; cores %s; load %s\n\n", pairs,
                ruvo::bench::allowed_cores().c_str(), load().c_str());
    std::printf("| tool | time | peak memory |\n|---|---|---|\n");
    std::printf("| image engine | %.0f ms | %.0f MiB |\n", seconds(ours) * 1000, mib(ours));
    std::printf("| vipsthumbnail | %.0f ms | %.0f MiB |\n", seconds(vips) * 1000, mib(vips));
    std::printf("\nmedian of the pairs' ratios: time %.2f (target <= 1.3), memory %.2f (target <= 2)\n",
                median(time_ratios), median(memory_ratios));
    return 0;
}
