// Any bytes through the bitmap reader: a picture that keeps its promises, or EngineError.

#include <cstdint>
#include <cstdlib>

#include "core/error.h"
#include "picture/decode/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const ruvo::Picture picture = ruvo::read_bmp({data, size});
        if (picture.width == 0 || picture.height == 0) std::abort();
        if (picture.data<std::uint8_t>().size() != picture.row_samples() * picture.height) std::abort();
    } catch (const ruvo::EngineError& error) {
        if (error.kind() != ruvo::EngineError::Kind::Unsupported) std::abort();
    }
    return 0;
}
