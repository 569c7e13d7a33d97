// TIFF through libtiff. Plain 8-bit, 16-bit and float grey or RGB strips keep their
// depth; 8-bit and 16-bit CMYK strips are turned into sRGB through their profile, or
// without one by taking the inks off white; everything else (palette, bilevel, tiles,
// separate planes, old JPEG...) goes through libtiff's RGBA reader.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"

namespace ruvo
{
namespace
{

// The file in memory as libtiff's callbacks see it, with the read position and the first error
// text. libtiff holds a raw pointer to it, so it must outlive the TIFF handle.
struct TiffInput {
    Bytes bytes;
    toff_t at = 0;
    std::string message;
};

tmsize_t read_proc(thandle_t handle, void* out, tmsize_t length)
{
    auto* input = static_cast<TiffInput*>(handle);
    // A seek may have left the position past the end, so this test has to come before the
    // subtraction below, which would wrap around. A read near the end is cut short: 10 bytes asked
    // for with 4 left copies 4 and returns 4.
    if (length < 0 || input->at >= input->bytes.size()) return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), input->bytes.size() - input->at);
    std::memcpy(out, input->bytes.data() + input->at, count);
    input->at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = input->at;
    if (whence == SEEK_END) base = input->bytes.size();
    // The arithmetic is unsigned, so a sum that would wrap is refused and the position stays where
    // it was. A target past the end is accepted; read_proc then answers 0.
    if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
    input->at = base + offset;
    return input->at;
}

int close_proc(thandle_t)
{
    return 0;
}
toff_t size_proc(thandle_t handle)
{
    return static_cast<TiffInput*>(handle)->bytes.size();
}
int map_proc(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that the file cannot be mapped, so it fetches its data through read_proc.
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

int keep_error(TIFF*, void* user, const char* module, const char* format, va_list args)
{
    auto* input = static_cast<TiffInput*>(user);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // Only the first message is kept, for fail() to throw in place of its fallback text.
    if (input->message.empty()) input->message = module != nullptr ? std::string(module) + ": " + text : text;
    // A nonzero answer marks the error as handled, so libtiff does not pass it on to its global
    // handler as well.
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

[[noreturn]] void fail(const TiffInput& input, const char* fallback)
{
    throw decode_error("TIFF", input.message.empty() ? fallback : input.message);
}

// The tags that decide which of the three reading paths a file takes: CMYK, direct or RGBA. An
// initial value stands wherever a tag lookup fills nothing in.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t inkset = INKSET_CMYK;
    // How many samples of each pixel lie beyond its colours, as the ExtraSamples tag counts them.
    std::uint16_t extra = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    // The colours are stored multiplied by the alpha.
    bool associated = false;
};

// Divides colours stored premultiplied by their alpha; `top` is the samples' full value.
template <typename T> void unpremultiply(T* row, std::uint32_t width, int channels, double top)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        T* pixel = row + std::size_t{x} * static_cast<std::size_t>(channels);
        const double alpha = static_cast<double>(pixel[channels - 1]);
        // Zero alpha cannot be divided by, and full alpha would leave the colours as they are.
        if (alpha <= 0 || alpha >= top) continue;
        for (int c = 0; c < channels - 1; ++c) {
            // With 8-bit samples, a colour of 64 under alpha 128 gives 64 * 255 / 128 = 127.5, and
            // adding a half before the cast rounds it to 128. The cap matters when a stored colour
            // exceeds its alpha. Floats, with a top of 1.0, are neither rounded nor capped.
            const double value = static_cast<double>(pixel[c]) * top / alpha;
            pixel[c] = static_cast<T>(top == 1.0 ? value : std::min(top, value + 0.5));
        }
    }
}

// The layout the samples can be copied into as they are, or nothing.
std::optional<PixelLayout> direct_layout(const Header& h, bool tiled)
{
    // The direct path copies whole interleaved scanlines, which neither tiles nor separate planes
    // provide.
    if (tiled || h.planar != PLANARCONFIG_CONTIG) return std::nullopt;
    // The samples must be exactly the colours plus at most one extra, which is then taken as
    // alpha. RGB with 4 samples and one declared extra passes; RGB with 4 samples and none
    // declared fails both tests and goes to the RGBA reader.
    const bool grey = h.photometric == PHOTOMETRIC_MINISBLACK && h.samples == 1 + h.extra && h.extra <= 1;
    const bool rgb = h.photometric == PHOTOMETRIC_RGB && h.samples == 3 + h.extra && h.extra <= 1;
    if (!grey && !rgb) return std::nullopt;
    const bool alpha = h.extra == 1;
    if (h.format == SAMPLEFORMAT_UINT && h.bits == 8) {
        if (grey) return alpha ? PixelLayout::GreyAlpha8 : PixelLayout::Grey8;
        return alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
    }
    if (h.format == SAMPLEFORMAT_UINT && h.bits == 16) {
        if (grey) return alpha ? PixelLayout::GreyAlpha16 : PixelLayout::Grey16;
        return alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16;
    }
    // Float grey has no layout of its own: it spreads to RGB below.
    if (h.format == SAMPLEFORMAT_IEEEFP && h.bits == 32) return alpha ? PixelLayout::RgbaF32 : PixelLayout::RgbF32;
    return std::nullopt;
}

// The CMYK the converter can read from the scanlines as they are, or nothing.
std::optional<CmykForm> cmyk_form(const Header& h, bool tiled)
{
    if (tiled || h.planar != PLANARCONFIG_CONTIG || h.photometric != PHOTOMETRIC_SEPARATED) return std::nullopt;
    if (h.inkset != INKSET_CMYK || h.format != SAMPLEFORMAT_UINT || (h.bits != 8 && h.bits != 16)) return std::nullopt;
    // CMYK stored multiplied by its alpha is turned away here. As direct_layout takes only grey
    // and RGB, such a file ends up in the RGBA reader.
    if (h.samples != 4 + h.extra || h.extra > 1 || h.associated) return std::nullopt;
    return CmykForm{.deep = h.bits == 16, .alpha = h.extra == 1};
}

// Hands each scanline, of at least `needed` bytes, to `use` with its row number.
template <typename Use>
void each_scanline(TIFF* tiff, TiffInput& input, std::uint32_t height, std::size_t needed, const Use& use)
{
    // The size comes from libtiff's reading of the tags, while `needed` is what the callback will
    // read from the line. Comparing them once, before the loop, keeps each callback inside the
    // buffer.
    const tmsize_t line_size = TIFFScanlineSize(tiff);
    if (line_size <= 0 || static_cast<std::size_t>(line_size) < needed) fail(input, "unexpected scanline size");
    // One buffer serves all the rows, so `use` has to take what it needs before it returns.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(line_size));
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows are asked for from the top down because compressed strips decode sequentially. A
        // failed row abandons the whole picture rather than leaving it partly blank.
        if (TIFFReadScanline(tiff, line.data(), y, 0) < 0) fail(input, "could not read a scanline");
        use(y, line.data());
    }
}

void read_cmyk(TIFF* tiff, TiffInput& input, const Header& header, const CmykToSrgb& cmyk, Picture& picture)
{
    // cmyk_form has let through only 8 or 16 bits, so the division is exact: 100 pixels of 5
    // samples at 16 bits need 100 * 5 * 2 = 1000 bytes.
    const std::size_t needed = std::size_t{header.width} * header.samples * (header.bits / 8u);
    each_scanline(tiff, input, header.height, needed, [&](std::uint32_t y, const std::uint8_t* line) {
        cmyk.convert(line, sample_bytes(picture) + std::size_t{y} * row_bytes(picture), header.width);
    });
}

void read_direct(TIFF* tiff, TiffInput& input, const Header& header, Picture& picture)
{
    // Float grey is the one case where the file's row and the picture's row differ in shape, so it
    // cannot be copied whole.
    const bool spread =
        header.photometric == PHOTOMETRIC_MINISBLACK && layout_sample_type(picture.layout) == SampleType::F32;
    // The file's row is the shorter one when grey spreads: 10 pixels of grey with alpha take 10 *
    // 2 * 4 = 80 bytes in the file, but 160 as RgbaF32.
    const std::size_t needed = spread ? std::size_t{header.width} * header.samples * 4 : row_bytes(picture);
    each_scanline(tiff, input, header.height, needed, [&](std::uint32_t y, const std::uint8_t* line) {
        std::uint8_t* row = sample_bytes(picture) + std::size_t{y} * row_bytes(picture);
        if (!spread) {
            std::memcpy(row, line, row_bytes(picture));
            // The division by alpha works in place on the copied row, so it has to follow the
            // copy. Its sample type must match the layout, as it decides both the step through the
            // row and the full value.
            if (!header.associated) return;
            const int channels = picture.channels();
            switch (layout_sample_type(picture.layout)) {
            case SampleType::U8:
                unpremultiply(row, header.width, channels, 255.0);
                break;
            case SampleType::U16:
                unpremultiply(reinterpret_cast<std::uint16_t*>(row), header.width, channels, 65535.0);
                break;
            case SampleType::F32:
                unpremultiply(reinterpret_cast<float*>(row), header.width, channels, 1.0);
                break;
            }
            return;
        }
        const int out_channels = picture.channels();
        for (std::uint32_t x = 0; x < header.width; ++x) {
            float sample[2] = {0, 0};
            // One or two floats are copied, as direct_layout allows grey at most one extra sample.
            // Going through memcpy avoids reading floats directly out of a byte buffer.
            std::memcpy(sample, line + std::size_t{x} * header.samples * 4, std::size_t{header.samples} * 4);
            float* pixel = reinterpret_cast<float*>(row) + std::size_t{x} * out_channels;
            pixel[0] = pixel[1] = pixel[2] = sample[0];
            if (out_channels == 4) pixel[3] = sample[1];
        }
    });
}

void read_through_rgba(TIFF* tiff, TiffInput& input, const Header& header, Picture& picture)
{
    // Asking for the file's own orientation keeps the rows as stored; the orientation
    // is reported, not applied.
    auto* raster = reinterpret_cast<std::uint32_t*>(sample_bytes(picture));
    if (TIFFReadRGBAImageOriented(tiff, header.width, header.height, raster, header.orientation, 0) == 0)
        fail(input, "could not read the image");
    auto pixels = picture.data<std::uint8_t>();
    // The raster and the pixels are the same memory. Each packed value is read whole before its
    // four bytes are overwritten, which puts them in R, G, B, A order whatever the machine's byte
    // order.
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::uint32_t packed = raster[i / 4];
        pixels[i] = static_cast<std::uint8_t>(TIFFGetR(packed));
        pixels[i + 1] = static_cast<std::uint8_t>(TIFFGetG(packed));
        pixels[i + 2] = static_cast<std::uint8_t>(TIFFGetB(packed));
        pixels[i + 3] = static_cast<std::uint8_t>(TIFFGetA(packed));
        // The RGBA reader hands back premultiplied colours.
        const unsigned alpha = pixels[i + 3];
        // Without extra samples there is no stored alpha to undo. Otherwise half the alpha is
        // added so that the division rounds: 64 under alpha 128 gives (64 * 255 + 64) / 128 = 128.
        if (header.extra == 0 || alpha == 255 || alpha == 0) continue;
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, (pixels[i + c] * 255u + alpha / 2) / alpha));
    }
}

} // namespace

DecodedPicture decode_tiff(Bytes bytes)
{
    // Declared before the handle so that it is destroyed after it: closing the TIFF may still call
    // back into this object.
    TiffInput input{bytes, 0, {}};
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
    // Bounds libtiff's own buffers (strips, tiles, tag arrays) for hostile headers.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("picture", "r", &input, read_proc, write_proc,
                                                                   seek_proc, close_proc, size_proc, map_proc,
                                                                   unmap_proc, options.get()));
    if (!tiff) fail(input, "not a TIFF file");
    Header header;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &header.width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &header.height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &header.samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &header.bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &header.format);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &header.planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &header.orientation);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_INKSET, &header.inkset);
    // When the tag is absent the sample count decides: three or more are read as RGB, fewer as
    // grey with black at zero.
    if (TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &header.photometric) == 0)
        header.photometric = header.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra_kinds = nullptr;
    // The array of kinds belongs to libtiff and is only looked at here. The first extra sample
    // alone decides whether the colours count as premultiplied.
    if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) != 0) {
        header.extra = extra_count;
        header.associated = extra_count >= 1 && extra_kinds != nullptr && extra_kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    // This has to come before Picture::blank, which is given the size the file claims.
    check_picture_size(header.width, header.height);

    DecodedPicture decoded;
    // A value outside 1 to 8 is replaced by top-left, because read_through_rgba passes the
    // header's orientation on to libtiff. The reported orientation then stays Normal.
    if (header.orientation >= 1 && header.orientation <= 8)
        decoded.orientation = orientation_from_exif(header.orientation);
    else
        header.orientation = ORIENTATION_TOPLEFT;
    std::uint32_t profile_length = 0;
    const std::uint8_t* profile = nullptr;
    // The profile's bytes belong to the TIFF handle, so they are copied while it is open.
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profile_length, &profile) != 0 && profile != nullptr)
        decoded.colour_profile.assign(profile, profile + profile_length);
    const bool tiled = TIFFIsTiled(tiff.get()) != 0;
    // CMYK is tried first and returns early; what is left goes to the direct copy if a layout
    // fits, else to the RGBA reader.
    if (const auto form = cmyk_form(header, tiled)) {
        // An absent or unusable profile yields no converter here, and the plain conversion takes
        // over.
        auto cmyk = CmykToSrgb::from_profile(decoded.colour_profile, *form);
        if (!cmyk) cmyk = CmykToSrgb::without_profile(*form);
        // The profile states ink, not the RGB handed on: it is used up here.
        decoded.colour_profile.clear();
        const PixelLayout layout = form->deep ? (form->alpha ? PixelLayout::Rgba16 : PixelLayout::Rgb16)
                                              : (form->alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8);
        decoded.picture = Picture::blank(header.width, header.height, layout);
        read_cmyk(tiff.get(), input, header, *cmyk, decoded.picture);
        return decoded;
    }
    const auto direct = direct_layout(header, tiled);
    // The RGBA reader writes four bytes a pixel straight into this buffer, so the fallback layout
    // must be Rgba8.
    decoded.picture = Picture::blank(header.width, header.height, direct.value_or(PixelLayout::Rgba8));
    if (direct)
        read_direct(tiff.get(), input, header, decoded.picture);
    else
        read_through_rgba(tiff.get(), input, header, decoded.picture);
    return decoded;
}

} // namespace ruvo
