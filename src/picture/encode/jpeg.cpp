#include "picture/encode/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"

namespace ruvo
{
namespace
{

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void escape_on_error(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
    errors->base.format_message(cinfo, errors->message);
    std::longjmp(errors->escape, 1);
}

void ignore_message(j_common_ptr) {}

// EXIF data in JPEG lives in an APP1 segment whose body opens with this name.
constexpr char kExifName[] = "Exif\0";

// From this quality up colour keeps full resolution, as libjpeg's and libvips' own
// defaults do; below it colour is stored at half width and height (4:2:0).
constexpr int kFullColourQuality = 90;

// How the coefficients are laid out in the file: one baseline scan, or progressive scans
// (libjpeg's standard progression with successive approximation, or frequency bands alone:
// the DC terms, then each component's AC terms). The decoded pixels are the same.
enum class Scans { Baseline, Progressive, Bands };

// The scans of `Scans::Bands` for `components` (1 or 3): luma's AC terms in two bands,
// each chroma component's in one. Returns how many it filled.
int band_scans(int components, jpeg_scan_info (&scans)[5])
{
    int count = 0;
    const auto add = [&](int component, int first, int last) {
        jpeg_scan_info& scan = scans[count++];
        scan = {};
        scan.comps_in_scan = component < 0 ? components : 1;
        for (int i = 0; i < scan.comps_in_scan; ++i)
            scan.component_index[i] = component < 0 ? i : component;
        scan.Ss = first;
        scan.Se = last;
    };
    add(-1, 0, 0);
    add(0, 1, 5);
    add(0, 6, 63);
    for (int component = 1; component < components; ++component)
        add(component, 1, 63);
    return count;
}

// The libjpeg part, kept free of C++ objects because an error leaves it by longjmp.
// `app1` (the whole segment body) is written when not null. Returns false with the
// codec's text in `errors->message`.
// The scan layout and a JFIF header without a resolution; `bands` holds the band scans'
// table and must outlive the compression.
void lay_out(jpeg_compress_struct& cinfo, Scans scans, jpeg_scan_info (&bands)[5])
{
    if (scans == Scans::Progressive) jpeg_simple_progression(&cinfo);
    if (scans == Scans::Bands) {
        cinfo.num_scans = band_scans(cinfo.num_components, bands);
        cinfo.scan_info = bands;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
}

bool compress(const PixelRows& picture, int quality, bool subsample, Scans scans, const unsigned char* app1,
              unsigned app1_size, ErrorManager* errors, unsigned char** out, unsigned long* size)
{
    jpeg_scan_info bands[5];
    jpeg_compress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors->base);
    errors->base.error_exit = escape_on_error;
    errors->base.output_message = ignore_message;
    if (setjmp(errors->escape) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = picture.width;
    cinfo.image_height = picture.height;
    cinfo.input_components = picture.channels;
    cinfo.in_color_space = picture.channels == 4 ? JCS_EXT_RGBA : picture.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Huffman tables made for this picture rather than the standard ones: smaller files,
    // the same pixels.
    cinfo.optimize_coding = TRUE;
    // jpeg_set_defaults subsamples colour 2 × 2; the first component is luma.
    if (!subsample || quality >= kFullColourQuality) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    lay_out(cinfo, scans, bands);
    jpeg_start_compress(&cinfo, TRUE);
    if (app1 != nullptr) jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1, app1_size);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// The same coefficients as `jpeg` laid out in `scans`: entropy coding only, so the
// pixels stay exactly those of `jpeg`, and colour conversion and the DCT are not done
// again. Same contract as compress().
bool transcode(const unsigned char* jpeg, unsigned long jpeg_size, Scans scans, ErrorManager* errors,
               unsigned char** out, unsigned long* size)
{
    jpeg_scan_info bands[5];
    jpeg_decompress_struct source{};
    jpeg_compress_struct cinfo{};
    source.err = jpeg_std_error(&errors->base);
    cinfo.err = &errors->base;
    errors->base.error_exit = escape_on_error;
    errors->base.output_message = ignore_message;
    if (setjmp(errors->escape) != 0) {
        jpeg_destroy_compress(&cinfo);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    jpeg_create_compress(&cinfo);
    jpeg_mem_src(&source, jpeg, jpeg_size);
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.optimize_coding = TRUE;
    lay_out(cinfo, scans, bands);
    jpeg_write_coefficients(&cinfo, coefficients);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    return true;
}

// The libjpeg buffer a call above wrote, as bytes; its error as EngineError.
std::string take_output(bool done, const ErrorManager& errors, unsigned char* out, unsigned long size)
{
    std::string bytes;
    if (done) bytes.assign(reinterpret_cast<const char*>(out), size);
    std::free(out);
    if (!done) throw EngineError::message(std::string("JPEG encoding failed: ") + errors.message);
    return bytes;
}

std::string encode_rows(const PixelRows& picture, int quality, bool subsample, std::optional<std::string_view> exif,
                        Scans scans = Scans::Baseline)
{
    std::string app1;
    if (exif) app1.append(kExifName, sizeof kExifName).append(*exif);
    ErrorManager errors{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done = compress(
        picture, quality, subsample, scans, exif ? reinterpret_cast<const unsigned char*>(app1.data()) : nullptr,
        static_cast<unsigned>(std::min<std::size_t>(app1.size(), 0xFFFFFF)), &errors, &out, &size);
    return take_output(done, errors, out, size);
}

std::string laid_out(const std::string& jpeg, Scans scans)
{
    ErrorManager errors{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done =
        transcode(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), scans, &errors, &out, &size);
    return take_output(done, errors, out, size);
}

// Pictures from this many pixels up get their JPEG size estimated before they are
// encoded whole.
constexpr std::uint64_t kEstimatedFrom = 1024 * 1024;
// One band of rows in this many is encoded for the estimate; a band is one row of 4:2:0
// blocks.
constexpr std::uint32_t kSampledEvery = 8;
constexpr std::uint32_t kBandRows = 16;
// A layout whose sample is smaller than every other layout's by this share is the one
// the whole picture is written in: the samples' sizes follow the whole picture's to
// within a few tenths of a percent, so a nearer race is run on the whole picture.
constexpr double kClearLead = 0.01;

// The baseline JPEG of a band of rows in every kSampledEvery, for pictures large enough
// to be estimated from one, and how many times the picture's rows it holds.
struct RowSample {
    std::string jpeg;
    double scale = 1;
};

std::optional<RowSample> row_sample(const PixelRows& picture, int quality)
{
    if (std::uint64_t{picture.width} * picture.height < kEstimatedFrom ||
        picture.height < kBandRows * kSampledEvery * 4)
        return std::nullopt;
    const std::size_t row_bytes = std::size_t{picture.width} * static_cast<std::size_t>(picture.channels);
    std::vector<std::uint8_t> sample;
    for (std::uint32_t top = 0; top + kBandRows <= picture.height; top += kBandRows * kSampledEvery) {
        for (std::uint32_t y = top; y < top + kBandRows; ++y)
            sample.insert(sample.end(), picture.row(y), picture.row(y) + row_bytes);
    }
    PixelRows sampled = picture;
    sampled.pixels = sample.data();
    sampled.stride = row_bytes;
    sampled.height = static_cast<std::uint32_t>(sample.size() / row_bytes);
    return RowSample{encode_rows(sampled, quality, true, std::nullopt),
                     static_cast<double>(picture.height) / sampled.height};
}

// The layout the sample shows clearly smallest; none in a near race.
std::optional<Scans> clear_winner(const std::string& sample)
{
    const std::pair<Scans, std::size_t> sizes[] = {{Scans::Baseline, sample.size()},
                                                   {Scans::Progressive, laid_out(sample, Scans::Progressive).size()},
                                                   {Scans::Bands, laid_out(sample, Scans::Bands).size()}};
    const auto* best = std::min_element(std::begin(sizes), std::end(sizes),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    for (const auto& other : sizes) {
        if (&other != best &&
            static_cast<double>(best->second) > (1.0 - kClearLead) * static_cast<double>(other.second))
            return std::nullopt;
    }
    return best->first;
}

} // namespace

std::string encode_jpeg(const RgbaView& picture, int quality)
{
    return encode_rows(pixel_rows(picture), quality, false, std::nullopt);
}

std::string encode_jpeg(const Picture& picture, int quality, std::optional<std::string_view> exif)
{
    require_layout(picture, {PixelLayout::Grey8, PixelLayout::Rgb8, PixelLayout::Rgba8}, "the JPEG");
    return encode_rows(pixel_rows(picture), quality, true, exif);
}

std::optional<std::string> encode_smallest_jpeg(const Picture& picture, int quality, std::size_t worth_below)
{
    require_layout(picture, {PixelLayout::Grey8, PixelLayout::Rgb8, PixelLayout::Rgba8}, "the JPEG");
    const PixelRows rows = pixel_rows(picture);
    if (const std::optional<RowSample> sample = row_sample(rows, quality)) {
        // Not encoded whole when the sample, scaled to the whole picture, comes to four
        // times `worth_below` or more (twice what the smallest layout could still be at
        // worst, as a margin for the picture's parts differing).
        const double estimate = static_cast<double>(sample->jpeg.size()) * sample->scale;
        if (worth_below != std::numeric_limits<std::size_t>::max() &&
            estimate >= 4.0 * static_cast<double>(worth_below))
            return std::nullopt;
        // Laid out straight from the pixels: the same coefficients as the baseline's.
        if (const std::optional<Scans> winner = clear_winner(sample->jpeg)) {
            std::string jpeg = encode_rows(rows, quality, true, std::nullopt, *winner);
            if (jpeg.size() >= worth_below) return std::nullopt;
            return jpeg;
        }
    }
    std::string smallest = encode_rows(rows, quality, true, std::nullopt);
    // Every block costs a baseline scan at least its DC and end-of-block codes, a
    // progressive one its DC code (runs of empty blocks end together): a progressive
    // layout is never below half the baseline.
    if (smallest.size() / 2 >= worth_below) return std::nullopt;
    // Both layouts are made from the baseline's coefficients, side by side.
    std::future<std::string> bands = std::async(std::launch::async, laid_out, std::cref(smallest), Scans::Bands);
    std::string progressive = laid_out(smallest, Scans::Progressive);
    std::string banded = bands.get();
    if (banded.size() < progressive.size()) progressive = std::move(banded);
    if (progressive.size() < smallest.size()) smallest = std::move(progressive);
    if (smallest.size() >= worth_below) return std::nullopt;
    return smallest;
}

} // namespace ruvo
