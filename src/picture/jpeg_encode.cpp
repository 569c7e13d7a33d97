/*
 * Compresses the colour of an RGBA view to a JPEG in memory through libjpeg. encode_jpeg holds the
 * error state and the output pointer and calls compress, which does the codec work and reports
 * failure by its result, so the exception is thrown only after libjpeg's longjmp has landed.
 */
#include "picture/jpeg_encode.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "core/error.h"

namespace ruvo
{
namespace
{

// libjpeg sees only base; escape_on_error casts that pointer back to the whole struct, so base
// must stay the first member.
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

// The libjpeg part, kept free of C++ objects because an error leaves it by longjmp.
// Returns false with the codec's text in `errors->message`.
bool compress(const RgbaView& picture, int quality, ErrorManager* errors, unsigned char** out, unsigned long* size)
{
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
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBA;
    // The defaults depend on the input colour space and overwrite quality and sampling, so this
    // call comes after the former and before the latter.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // The defaults halve the chroma in both directions; 1 × 1 for every component keeps it at full
    // size.
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = 1;
        cinfo.comp_info[i].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Writes out the remaining data and stores the final buffer and length through out and size.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

std::string encode_jpeg(const RgbaView& picture, int quality)
{
    ErrorManager errors{};
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool done = compress(picture, quality, &errors, &out, &size);
    std::string bytes;
    if (done) bytes.assign(reinterpret_cast<const char*>(out), size);
    std::free(out);
    if (!done) throw EngineError::message(std::string("JPEG encoding failed: ") + errors.message);
    return bytes;
}

} // namespace ruvo
