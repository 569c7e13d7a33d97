// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so the code that runs
// while an error can strike lives in functions holding no C++ objects.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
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

struct JpegRead {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void escape_on_error(j_common_ptr cinfo)
{
    auto* state = reinterpret_cast<JpegRead*>(cinfo->client_data);
    cinfo->err->format_message(cinfo, state->message);
    std::longjmp(state->escape, 1);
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

} // namespace

DecodedPicture decode_jpeg(Bytes bytes, const DecodeOptions& options)
{
    JpegRead state{};
    if (!read_header(&state, bytes.data(), bytes.size())) {
        jpeg_destroy_decompress(&state.cinfo);
        throw decode_error("JPEG", state.message);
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
        const bool grey = state.cinfo.out_color_space == JCS_GRAYSCALE;
        decoded.picture = Picture::blank(state.cinfo.image_width, state.cinfo.image_height,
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
    if (!done) throw decode_error("JPEG", state.message);
    return decoded;
}

} // namespace ruvo
