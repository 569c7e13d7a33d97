/*
 * Turns JPEG or PNG bytes held in memory into plain 8-bit rows plus a few facts from the file's
 * headers, so that a test can check both the pixels and the way they were stored. JPEG always
 * comes out as RGB and PNG as RGBA, whatever the file holds. Bytes the library rejects end in a
 * std::runtime_error.
 */
#pragma once
// Decoders for checking what the encoders wrote; test use only.

#include <csetjmp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace ruvo::testing
{

struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::vector<std::uint8_t> pixels; // rows without padding
    // JPEG only.
    bool jfif = false;
    int density_unit = -1;
    bool baseline = false;
    bool subsampled = false;
    // PNG only.
    int color_type = -1;
    int bit_depth = 0;
};

inline Decoded decode_jpeg(std::string_view bytes)
{
    // The base must stay the first member: the error handler gets a pointer to it and casts that
    // back to Errors to reach the jump buffer.
    struct Errors {
        jpeg_error_mgr base;
        std::jmp_buf escape;
    } errors;
    jpeg_decompress_struct cinfo{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->escape, 1); };
    Decoded out;
    // libjpeg's error_exit must not return, so it jumps back here. The jump point has to be set
    // before the first call that can fail.
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("not a JPEG");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    out.jfif = cinfo.saw_JFIF_marker;
    out.density_unit = cinfo.density_unit;
    out.baseline = !cinfo.progressive_mode && cinfo.arith_code == FALSE;
    // With 4:2:0 the luma component has factors 2 × 2, which sets the flag; 4:4:4 written as 1 × 1
    // throughout leaves it false.
    for (int i = 0; i < cinfo.num_components; ++i) {
        if (cinfo.comp_info[i].h_samp_factor != 1 || cinfo.comp_info[i].v_samp_factor != 1) out.subsampled = true;
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.channels = 3;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg advances output_scanline after each read, so the target row is worked out afresh
        // on each pass.
        JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

inline Decoded decode_png(std::string_view bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) throw std::runtime_error("not a PNG");
    Decoded out;
    out.width = image.width;
    out.height = image.height;
    out.channels = 4;
    // The header's colour type and bit depth, straight from IHDR.
    out.bit_depth = static_cast<std::uint8_t>(bytes.at(24));
    // 8 signature bytes, 8 of chunk length and type, and 8 of width and height put the bit depth
    // at 24 and the colour type at 25.
    out.color_type = static_cast<std::uint8_t>(bytes.at(25));
    // The format must be set before PNG_IMAGE_SIZE, which derives the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) throw std::runtime_error("bad PNG");
    return out;
}

} // namespace ruvo::testing
