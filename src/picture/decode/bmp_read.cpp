// Windows bitmap files: a 14-byte file header ("BM", the size, and where the rows
// begin) in front of the bitmap itself.

#include "picture/decode/dib_read.h"
#include "picture/decode/le_reader.h"

namespace ruvo
{

Picture read_bmp(Bytes bytes)
{
    constexpr std::uint64_t kFileHeader = 14;
    const LeReader in(bytes, "BMP");
    if (in.u8(0) != 'B' || in.u8(1) != 'M') throw decode_error("BMP", "not a bitmap file");
    const std::uint64_t pixels_at = in.u32(10);
    if (pixels_at < kFileHeader) throw decode_error("BMP", "the rows begin inside the file header");
    return read_dib({in.from(kFileHeader), pixels_at - kFileHeader, false, "BMP"});
}

} // namespace ruvo
