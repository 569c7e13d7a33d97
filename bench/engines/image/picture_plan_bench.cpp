// What converting a large HEIF or AVIF photo to PNG really takes beside what the picture
// jobs plan for it before they start: the plan decides how many such jobs run at once, so
// it must not fall short of the real peak. Each picture is 8000 × 6000, made from noise
// softened as a photo's detail is, by heif-enc and avifenc. Our conversion runs as a
// fresh process under /usr/bin/time, beside heif-convert (libheif) and avifdec (libavif)
// writing the same PNG. Pin the bench to the cores to measure on, e.g. `taskset -c 6,7`.
// Run: build/release/picture_plan_bench

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/job_engines/picture_budget.h"
#include "engines/image/process_images.h"
#include "fs/outputs.h"
#include "platform/child_process.h"
#include "platform/folders.h"
#include "support/timed_run.h"

namespace fs = std::filesystem;
using namespace ruvo;
using ruvo::bench::time_run;

namespace
{

const nlohmann::json kToPng = {{"format", "png"}};

int convert_once(const fs::path& input, const fs::path& folder)
{
    const auto written = process_images(
        {input}, folder, parse_image_options(kToPng), [](double) {}, [] { return false; }, {});
    return written.size() == 1 ? 0 : 1;
}

void run_or_end(const std::string& program, const std::vector<std::string>& args)
{
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(20);
    if (run_child({program, args}, options).exit_code != 0) {
        std::cerr << program << " could not make a picture\n";
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--convert") == 0) return convert_once(argv[2], argv[3]);

    const WorkDir work;
    const fs::path deep = work.path() / "photo16.png";
    const fs::path eight = work.path() / "photo8.png";
    const fs::path alpha = work.path() / "photo16-alpha.png";
    run_or_end("/usr/bin/convert", {"-size", "2000x1500", "-seed", "3", "xc:", "+noise", "Random", "-blur", "0x2",
                                    "-resize", "8000x6000!", "-depth", "16", deep.string()});
    run_or_end("/usr/bin/convert", {deep.string(), "-depth", "8", eight.string()});
    run_or_end("/usr/bin/convert", {deep.string(), "-alpha", "set", "-channel", "A", "-evaluate", "set", "70%",
                                    "+channel", alpha.string()});
    // heif-enc takes an 8-bit PNG for 8 bits and a 16-bit one for more.
    const struct {
        const char* what;
        const char* name;
        const fs::path& source;
        std::vector<std::string> options;
        bool heif;
    } pictures[] = {
        {"HEIF 8-bit 4:2:0", "8.heic", eight, {}, true},
        {"HEIF 10-bit 4:2:0", "10.heic", deep, {"-b", "10"}, true},
        {"HEIF 10-bit 4:4:4", "10-444.heic", deep, {"-b", "10", "-p", "chroma=444"}, true},
        {"HEIF 10-bit 4:2:0 with alpha", "10a.heic", alpha, {"-b", "10"}, true},
        {"AVIF 10-bit 4:4:4", "10.avif", deep, {"-s", "10", "-d", "10"}, false},
        {"AVIF 12-bit 4:4:4 with alpha", "12a.avif", alpha, {"-s", "10", "-d", "12"}, false},
    };
    const std::string self = executable_path()->string();
    std::printf("8000x6000 pictures -> PNG; cores %s\n\n", ruvo::bench::allowed_cores().c_str());
    std::printf("| picture | planned | ours: peak, time | %s |\n|---|---|---|---|\n",
                "heif-convert / avifdec: peak, time");
    for (const auto& picture : pictures) {
        const fs::path file = work.path() / picture.name;
        std::vector<std::string> make = picture.options;
        if (picture.heif) {
            make.insert(make.end(), {"-o", file.string(), picture.source.string()});
            run_or_end("/usr/bin/heif-enc", make);
        } else {
            make.insert(make.end(), {picture.source.string(), file.string()});
            run_or_end("/usr/bin/avifenc", make);
        }
        const std::uint64_t planned = picture_work(parse_image_options(kToPng), {file.string()}).peak_bytes;
        const fs::path ours_out = work.path() / "ours";
        fs::remove_all(ours_out);
        fs::create_directories(ours_out);
        const auto ours = time_run({self, "--convert", file.string(), ours_out.string()});
        const fs::path theirs_out = work.path() / "theirs.png";
        const auto theirs = picture.heif ? time_run({"/usr/bin/heif-convert", file.string(), theirs_out.string()})
                                         : time_run({"/usr/bin/avifdec", file.string(), theirs_out.string()});
        std::printf("| %s | %.0f MiB | %.0f MiB, %.1f s | %.0f MiB, %.1f s |\n", picture.what,
                    static_cast<double>(planned) / (1 << 20), ours.peak_kib / 1024.0, ours.seconds,
                    theirs.peak_kib / 1024.0, theirs.seconds);
        std::fflush(stdout);
    }
    return 0;
}
