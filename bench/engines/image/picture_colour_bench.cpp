// The image engine's colour handling beside ImageMagick's, on the same pictures in one
// run: CMYK JPEG and TIFF with Ghostscript's default CMYK profile made PNG by the engine
// and by `convert -black-point-compensation -profile sRGB` (PSNR against the sRGB source,
// and the darkest 1 % of pixels); a grey text page stored as RGB written as PNG (sizes);
// PNGs with a gAMA chunk and no profile made PNG by the engine and brought into sRGB by
// ImageMagick (PSNR of one against the other).
// Run: build/release/picture_colour_bench

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engines/image/process_images.h"
#include "fs/outputs.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "platform/child_process.h"

namespace fs = std::filesystem;
using namespace ruvo;

namespace
{

// Profile names are appended directly, so the closing slash has to stay.
const std::string kProfiles = "/usr/share/color/icc/ghostscript/";

// The first entry is the program and the rest its arguments, so the list must not be empty. A
// non-zero exit code ends the bench, so later steps don't go on from a failed conversion.
void must(const std::vector<std::string>& command)
{
    ChildRunOptions options;
    options.time_limit = std::chrono::minutes(10);
    const ChildResult result = run_child({command.front(), {command.begin() + 1, command.end()}}, options);
    if (result.exit_code == 0) return;
    std::cerr << command.front() << " failed\n";
    for (const auto& line : result.stderr_tail)
        std::cerr << line << '\n';
    std::exit(1);
}

// Makes `input` a PNG and returns its path inside `folder`. The folder is emptied on each call, so
// a returned file lasts only until the next call with the same folder; inputs must therefore lie
// outside it.
fs::path engine(const fs::path& input, const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto written = process_images(
        {input}, folder, parse_image_options({{"format", "png"}}), [](double) {}, [] { return false; }, {});
    if (written.size() != 1) {
        std::cerr << "the engine wrote nothing for " << input << '\n';
        std::exit(1);
    }
    return written.front();
}

// Brings both sides of a comparison to three bytes a pixel, so that a PNG stored as grey can be
// measured against one stored as RGB.
Picture rgb8(const fs::path& file)
{
    return convert_picture(load_picture_file(file, {}).picture, PixelLayout::Rgb8);
}

// Takes the mean squared error over all channel samples. If each sample is off by 1, the error is
// 1 and the result 10 × log10(65025), about 48.13 dB.
double psnr(const fs::path& a, const fs::path& b)
{
    const Picture x = rgb8(a);
    const Picture y = rgb8(b);
    const auto p = x.data<std::uint8_t>();
    const auto q = y.data<std::uint8_t>();
    // The loop indexes both pictures with one counter, so differing sample counts stop here and
    // show as 0 dB.
    if (p.size() != q.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        sum += (double(p[i]) - q[i]) * (double(p[i]) - q[i]);
    // Identical pictures have no error to divide by; they are given 99 dB.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(p.size()) / sum);
}

// The mean luma (Rec. 601) of the darkest 1 % of the pixels.
double darkest_luma(const fs::path& file)
{
    const Picture picture = rgb8(file);
    const auto p = picture.data<std::uint8_t>();
    std::vector<double> luma;
    for (std::size_t i = 0; i + 2 < p.size(); i += 3)
        luma.push_back(0.299 * p[i] + 0.587 * p[i + 1] + 0.114 * p[i + 2]);
    // One pixel in a hundred, and at least one for tiny pictures: a 1200 × 900 photo has 1,080,000
    // pixels, so 10,800 are averaged.
    const std::size_t count = std::max<std::size_t>(1, luma.size() / 100);
    // Only the darkest `count` values need to be in front; the order of the rest doesn't matter,
    // which spares a full sort.
    std::partial_sort(luma.begin(), luma.begin() + static_cast<std::ptrdiff_t>(count), luma.end());
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += luma[i];
    return sum / double(count);
}

double kib(const fs::path& file)
{
    return static_cast<double>(fs::file_size(file)) / 1024.0;
}

// A photo with deep shadows: a plasma under a black-to-white ramp.
fs::path make_photo(const fs::path& dir)
{
    const fs::path photo = dir / "photo.png";
    // The parentheses build the ramp as a second picture, so the blur before them touches the
    // plasma alone. Multiplying by a ramp that is black at the top pulls the upper rows towards
    // black, where black point handling shows.
    must({"/usr/bin/convert", "-size", "1200x900", "-seed", "3", "plasma:fractal", "-blur", "0x1", "(", "-size",
          "1200x900", "gradient:black-white", ")", "-compose", "multiply", "-composite", "-type", "TrueColor",
          "PNG24:" + photo.string()});
    return photo;
}

// Converts each tagged file back to sRGB in three ways: by the engine, and by ImageMagick with and
// without black point compensation. The luma column shows whether shadows stay as dark as in the
// source's row.
void cmyk_table(const fs::path& photo, const fs::path& dir)
{
    std::printf("\n### CMYK with Ghostscript's default CMYK profile to PNG\n\n| file | tool | PSNR against the "
                "source | darkest 1 %% luma |\n|---|---|---|---|\n");
    std::printf("| source | - | - | %.1f |\n", darkest_luma(photo));
    for (const std::string name : {"cmyk.jpg", "cmyk.tiff"}) {
        const fs::path tagged = dir / name;
        // Two profiles are needed: the first declares the untagged photo to be sRGB, the second
        // converts it to CMYK and stays embedded. The extension in `name` decides between JPEG and
        // TIFF.
        must({"/usr/bin/convert", photo.string(), "-profile", kProfiles + "srgb.icc", "-profile",
              kProfiles + "default_cmyk.icc", "-quality", "95", tagged.string()});
        const fs::path ours = engine(tagged, dir / "engine");
        const fs::path magick = dir / "m.png";
        // convert applies its settings in order, so the compensation has to be switched on before
        // the -profile that does the conversion.
        must({"/usr/bin/convert", tagged.string(), "-black-point-compensation", "-profile", kProfiles + "srgb.icc",
              "-strip", magick.string()});
        const fs::path plain = dir / "plain.png";
        // The same conversion without compensation, so the difference from the row above is the
        // compensation's doing.
        must({"/usr/bin/convert", tagged.string(), "-profile", kProfiles + "srgb.icc", "-strip", plain.string()});
        std::printf("| %s | image engine | %.2f dB | %.1f |\n", name.c_str(), psnr(photo, ours), darkest_luma(ours));
        std::printf("| %s | convert -black-point-compensation -profile sRGB | %.2f dB | %.1f |\n", name.c_str(),
                    psnr(photo, magick), darkest_luma(magick));
        std::printf("| %s | convert -profile sRGB (no compensation) | %.2f dB | %.1f |\n", name.c_str(),
                    psnr(photo, plain), darkest_luma(plain));
        std::printf("| %s | engine against ImageMagick's compensated | %.2f dB | - |\n", name.c_str(),
                    psnr(ours, magick));
    }
}

// Measures whether RGB storage is given up when the page holds only greys. The line numbers and
// their multiples of 37, up to 1850, keep the lines from being identical.
void grey_page_table(const fs::path& dir)
{
    std::string text;
    for (int line = 1; line <= 50; ++line)
        text += "Line " + std::to_string(line) + " of a page of text: the quick brown fox jumps over the lazy dog, " +
                std::to_string(line * 37) + " times.\n";
    const fs::path page = dir / "page.png";
    // Forces three channels although the page is black text on white; left to choose, convert
    // could store it as grey and the input would have no spare channels to drop.
    must({"/usr/bin/convert", "-size", "1000x1300", "xc:white", "-fill", "black", "-font", "DejaVu-Sans", "-pointsize",
          "15", "-annotate", "+60+80", text, "-type", "TrueColor", "PNG24:" + page.string()});
    const fs::path ours = engine(page, dir / "engine");
    const fs::path magick = dir / "m.png";
    // No type is forced here, so ImageMagick picks the storage itself.
    must({"/usr/bin/convert", page.string(), magick.string()});
    std::printf("\n### A grey text page stored as RGB (1000 × 1300) to PNG\n\n| tool | size | engine ÷ tool |\n"
                "|---|---|---|\n");
    std::printf("| image engine | %.1f KiB | - |\n", kib(ours));
    std::printf("| ImageMagick (8-bit grey) | %.1f KiB | %.2f |\n", kib(magick), kib(ours) / kib(magick));
    std::printf("| the RGB input | %.1f KiB | %.2f |\n", kib(page), kib(ours) / kib(page));
}

// Both columns are measured against ImageMagick's conversion. The second compares the untouched
// photo with it, so it shows the score of a converter that ignores gAMA; the engine's should be
// read against that.
void gamma_table(const fs::path& photo, const fs::path& dir)
{
    std::printf("\n### PNG with a gAMA chunk and no profile to PNG, PSNR against ImageMagick's conversion to "
                "sRGB\n\n| gAMA | image engine | pixels as stored |\n|---|---|---|\n");
    // 0.55556 is about 1/1.8, and 1.0 means the samples are linear light. The text is used as it
    // stands in the file name and the options.
    for (const std::string gamma : {"0.55556", "1.0"}) {
        const fs::path file = dir / ("gamma" + gamma + ".png");
        // Setting the gamma changes what the file declares, not its samples, which is why `photo`
        // can stand for the pixels as stored. The sRGB chunk must be left out because PNG readers
        // give it precedence over gAMA.
        must({"/usr/bin/convert", photo.string(), "-set", "gamma", gamma, "-define",
              "png:exclude-chunk=cHRM,sRGB,bKGD,tIME,date", file.string()});
        const fs::path ours = engine(file, dir / "engine");
        const fs::path magick = dir / "m.png";
        // Undoes the declared gamma to get linear light, labels the result as linear, then encodes
        // it as sRGB. With 0.55556, a stored 0.5 becomes 0.5^1.8, about 0.29, and then about 0.57.
        // The label must come between the two, or the last step would have no conversion to do.
        must({"/usr/bin/convert", file.string(), "-gamma", gamma, "-set", "colorspace", "RGB", "-colorspace", "sRGB",
              "-strip", magick.string()});
        std::printf("| %s | %.2f dB | %.2f dB |\n", gamma.c_str(), psnr(ours, magick), psnr(photo, magick));
    }
}

} // namespace

// The one photo serves the CMYK and gamma tables, so it lies directly in the work folder, which
// engine() doesn't empty.
int main()
{
    const WorkDir work;
    const fs::path photo = make_photo(work.path());
    cmyk_table(photo, work.path());
    grey_page_table(work.path());
    gamma_table(photo, work.path());
    return 0;
}
