/*
 * Encodes an 8-bit RGB or RGBA picture as a TIFF held in memory. libtiff gets a MemoryFile as its
 * client handle and calls back to seek and write in it, and its errors are collected in the same
 * object. encode_tiff sets the tags, writes the rows from top to bottom, then the directory, and
 * closes the file before it takes the bytes. A failure leaves as an exception with the first error
 * text.
 */
#include "picture/encode/tiff.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include <tiffio.h>

#include "core/error.h"
#include "picture/encode/pixel_rows.h"

namespace ruvo
{
namespace
{

// The file libtiff writes through its client callbacks, held in memory.
struct MemoryFile {
    std::string bytes;
    std::uint64_t position = 0;
    std::string error;
};

MemoryFile& file_of(thandle_t handle)
{
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t read_nothing(thandle_t, void*, tmsize_t)
{
    return 0;
}

// Overwrites or extends the bytes at the current position. With 8 bytes held, position 10 and 4
// bytes to write, the string grows to 14 and the skipped bytes 8 and 9 are zero. A write inside
// the string keeps its length, which lets libtiff go back and patch offsets.
tmsize_t write_at_position(thandle_t handle, void* data, tmsize_t size)
{
    MemoryFile& file = file_of(handle);
    const auto count = static_cast<std::size_t>(size);
    if (file.bytes.size() < file.position + count) file.bytes.resize(file.position + count);
    std::memcpy(file.bytes.data() + file.position, data, count);
    file.position += count;
    return size;
}

toff_t seek(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = file_of(handle);
    switch (whence) {
    case SEEK_SET:
        file.position = offset;
        break;
    case SEEK_CUR:
        file.position += offset;
        break;
    case SEEK_END:
        file.position = file.bytes.size() + offset;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    return file.position;
}

int close_nothing(thandle_t)
{
    return 0;
}

toff_t size_of(thandle_t handle)
{
    return file_of(handle).bytes.size();
}

// Zero tells libtiff that the file cannot be memory-mapped.
int map_nothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmap_nothing(thandle_t, void*, toff_t) {}

// Keeps the first error of this file only; a process-wide handler would mix jobs up.
int keep_error(TIFF*, void* user_data, const char*, const char* format, va_list args)
{
    auto& error = static_cast<MemoryFile*>(user_data)->error;
    if (error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        error = text;
    }
    // A nonzero result stops libtiff from passing the error on to its process-wide handler.
    return 1;
}

int ignore_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

[[noreturn]] void fail(const MemoryFile& file)
{
    throw EngineError::message("TIFF encoding failed: " +
                               (file.error.empty() ? std::string("unknown error") : file.error));
}

} // namespace

std::string encode_tiff(const Picture& picture)
{
    require_layout(picture, {PixelLayout::Rgb8, PixelLayout::Rgba8}, "the TIFF");
    MemoryFile file;
    const std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                                   TIFFOpenOptionsFree);
    if (!options) throw EngineError::message("TIFF encoding failed: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keep_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
    // Closing can still call back into the file, also during unwinding, so the file must be
    // declared before this owner and outlive it.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFClientOpenExt("output.tiff", "w", &file, read_nothing,
                                                                       write_at_position, seek, close_nothing, size_of,
                                                                       map_nothing, unmap_nothing, options.get()),
                                                     TIFFClose);
    if (!tiff) fail(file);

    const PixelRows rows = pixel_rows(picture);
    const auto channels = static_cast<std::uint16_t>(rows.channels);
    TIFF* out = tiff.get();
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, std::uint16_t{8});
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (picture.has_alpha()) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(out, TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, &extra);
    }
    // The default depends on the row size, so width, channels and bit depth must be set first. An
    // RGB row of 1,000 pixels takes 3,000 bytes, which gives 8,192 / 3,000 = 2 rows a strip; a
    // longer row than 8 KiB gets a strip of its own.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // libtiff takes a writable pointer but does not change the row when nothing is compressed.
        if (TIFFWriteScanline(out, const_cast<std::uint8_t*>(rows.row(y)), y, 0) < 0) fail(file);
    }
    if (!TIFFWriteDirectory(out)) fail(file);
    // Closing returns no result, so an error from it shows only in the file's text, checked next.
    tiff.reset();
    if (!file.error.empty()) fail(file);
    return std::move(file.bytes);
}

} // namespace ruvo
