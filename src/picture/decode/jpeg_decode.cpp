// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so the code that runs
// while an error can strike lives in functions holding no C++ objects.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"
#include "picture/decode/exif_marker.h"

namespace ruvo
{
namespace
{

// libjpeg-turbo's own tools refuse progressive files of more scans than this: each scan
// is a pass over the whole picture, so a small file of many thousands keeps a core busy
// for minutes.
constexpr int kMaxScans = 500;

struct JpegRead {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    const CancelFn* cancelled;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    // Why the decode was left, when libjpeg did not report it itself.
    enum class Stop { None, Cancelled, TooManyScans } stop;
};

[[noreturn]] void escape_on_error(j_common_ptr cinfo)
{
    auto* state = reinterpret_cast<JpegRead*>(cinfo->client_data);
    cinfo->err->format_message(cinfo, state->message);
    std::longjmp(state->escape, 1);
}

// libjpeg calls this between pieces of its work (every row of every scan), so a cancel
// or a file of too many scans ends the decode at once.
void watch_progress(j_common_ptr cinfo)
{
    auto* state = reinterpret_cast<JpegRead*>(cinfo->client_data);
    if (state->cinfo.input_scan_number > kMaxScans) {
        state->stop = JpegRead::Stop::TooManyScans;
        std::longjmp(state->escape, 1);
    }
    if (state->cancelled != nullptr && *state->cancelled && (*state->cancelled)()) {
        state->stop = JpegRead::Stop::Cancelled;
        std::longjmp(state->escape, 1);
    }
}

void on_message(j_common_ptr cinfo, int level)
{
    // A file that ends early would otherwise come out padded with grey.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) escape_on_error(cinfo);
}

bool read_header(JpegRead* state, const std::uint8_t* data, std::size_t size)
{
    state->cinfo.err = jpeg_std_error(&state->errors);
    state->errors.error_exit = escape_on_error;
    state->errors.emit_message = on_message;
    state->cinfo.client_data = state;
    if (setjmp(state->escape) != 0) return false;
    jpeg_create_decompress(&state->cinfo);
    state->progress.progress_monitor = watch_progress;
    state->cinfo.progress = &state->progress;
    jpeg_mem_src(&state->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&state->cinfo, JPEG_APP0 + 1, 0xFFFF);
    // The colour profile, cut into APP2 segments.
    jpeg_save_markers(&state->cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&state->cinfo, TRUE);
    const J_COLOR_SPACE in = state->cinfo.jpeg_color_space;
    state->cinfo.out_color_space = in == JCS_GRAYSCALE                ? JCS_GRAYSCALE
                                   : in == JCS_CMYK || in == JCS_YCCK ? JCS_CMYK
                                                                      : JCS_RGB;
    return true;
}

bool read_profile(JpegRead* state, JOCTET** data, unsigned int* size)
{
    if (setjmp(state->escape) != 0) return false;
    return jpeg_read_icc_profile(&state->cinfo, data, size) && *data != nullptr;
}

// The profile of the APP2 segments read with the header; empty without one.
std::vector<std::uint8_t> colour_profile(JpegRead* state)
{
    JOCTET* data = nullptr;
    unsigned int size = 0;
    if (!read_profile(state, &data, &size)) {
        std::free(data);
        return {};
    }
    std::vector<std::uint8_t> profile(data, data + size);
    std::free(data);
    return profile;
}

// The size the picture comes out at, divided by `factor` (1, 2, 4 or 8) while decoding.
bool shrink_output(JpegRead* state, std::uint32_t factor)
{
    if (setjmp(state->escape) != 0) return false;
    state->cinfo.scale_num = 1;
    state->cinfo.scale_denom = factor;
    jpeg_calc_output_dimensions(&state->cinfo);
    return true;
}

// Decodes into `pixels`, `row_bytes` per row; `line` holds one CMYK row when needed,
// turned into RGB through `cmyk`.
bool read_rows(JpegRead* state, std::uint8_t* pixels, std::size_t row_bytes, std::uint8_t* line, const CmykToSrgb* cmyk)
{
    if (setjmp(state->escape) != 0) return false;
    jpeg_start_decompress(&state->cinfo);
    while (state->cinfo.output_scanline < state->cinfo.output_height) {
        std::uint8_t* row = pixels + row_bytes * state->cinfo.output_scanline;
        JSAMPROW target = line != nullptr ? line : row;
        jpeg_read_scanlines(&state->cinfo, &target, 1);
        if (line != nullptr) cmyk->convert(line, row, state->cinfo.output_width);
    }
    jpeg_finish_decompress(&state->cinfo);
    return true;
}

// The error of a decode that was left.
EngineError failure(const JpegRead& state)
{
    switch (state.stop) {
    case JpegRead::Stop::Cancelled:
        return EngineError::cancelled();
    case JpegRead::Stop::TooManyScans:
        return decode_error("JPEG", "it has more than " + std::to_string(kMaxScans) + " progressive scans");
    case JpegRead::Stop::None:
        break;
    }
    return decode_error("JPEG", state.message);
}

} // namespace

DecodedPicture decode_jpeg(Bytes bytes, const DecodeOptions& options)
{
    JpegRead state{};
    state.cancelled = &options.cancelled;
    if (!read_header(&state, bytes.data(), bytes.size())) {
        jpeg_destroy_decompress(&state.cinfo);
        throw failure(state);
    }
    DecodedPicture decoded;
    std::vector<std::uint8_t> cmyk_line;
    std::unique_ptr<CmykToSrgb> cmyk;
    try {
        check_picture_size(state.cinfo.image_width, state.cinfo.image_height);
        for (jpeg_saved_marker_ptr marker = state.cinfo.marker_list; marker != nullptr; marker = marker->next) {
            auto block = exif_from_app1({marker->data, marker->data_length});
            if (!block) continue;
            decoded.orientation = orientation_of_exif(*block);
            if (options.read_exif) decoded.exif = std::move(block);
            break;
        }
        const std::uint32_t factor =
            options.jpeg_shrink
                ? options.jpeg_shrink(state.cinfo.image_width, state.cinfo.image_height, decoded.orientation)
                : 1;
        if (factor != 1 && factor != 2 && factor != 4 && factor != 8)
            throw decode_error("JPEG", "it cannot be shrunk by " + std::to_string(factor));
        if (!shrink_output(&state, factor)) throw failure(state);
        const bool grey = state.cinfo.out_color_space == JCS_GRAYSCALE;
        // Every row is decoded into it.
        decoded.picture = Picture::unfilled(state.cinfo.output_width, state.cinfo.output_height,
                                            grey ? PixelLayout::Grey8 : PixelLayout::Rgb8);
        decoded.colour_profile = colour_profile(&state);
        if (state.cinfo.out_color_space == JCS_CMYK) {
            cmyk_line.resize(std::size_t{decoded.picture.width} * 4);
            // Adobe's files store CMYK inverted (the top value is no ink), as almost every CMYK JPEG is.
            const CmykForm form{.inverted = state.cinfo.saw_Adobe_marker != 0};
            cmyk = CmykToSrgb::from_profile(decoded.colour_profile, form);
            if (!cmyk) cmyk = CmykToSrgb::without_profile(form);
            // The profile states ink, not the RGB handed on: it is used up here.
            decoded.colour_profile.clear();
        }
    } catch (...) {
        jpeg_destroy_decompress(&state.cinfo);
        throw;
    }
    const bool done = read_rows(&state, decoded.picture.data<std::uint8_t>().data(), decoded.picture.row_samples(),
                                cmyk_line.empty() ? nullptr : cmyk_line.data(), cmyk.get());
    jpeg_destroy_decompress(&state.cinfo);
    if (!done) throw failure(state);
    return decoded;
}

} // namespace ruvo
