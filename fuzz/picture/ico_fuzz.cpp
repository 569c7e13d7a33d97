// Any bytes through the icon reader: a picture that keeps its promises, or EngineError.

#include <cstdint>
#include <cstdlib>

#include "core/error.h"
#include "picture/decode/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const ruvo::Picture picture = ruvo::read_ico({data, size});
        if (picture.width == 0 || picture.height == 0) std::abort();
        if (ruvo::row_bytes(picture) * picture.height == 0) std::abort();
    } catch (const ruvo::EngineError& error) {
        if (error.kind() != ruvo::EngineError::Kind::Unsupported) std::abort();
    }
    return 0;
}
