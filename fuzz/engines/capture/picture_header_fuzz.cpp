// Any bytes through the readers of a picture's headers, read as a file of each kind its
// name can announce: a size with both sides, or none. Nothing is thrown.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "engines/capture/picture_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const ruvo::ReadFileBytes read = [file](std::uint64_t offset, std::size_t length) {
        if (offset >= file.size()) return std::vector<std::uint8_t>();
        const auto from = file.subspan(static_cast<std::size_t>(offset));
        const auto taken = from.first(std::min(length, from.size()));
        return std::vector<std::uint8_t>(taken.begin(), taken.end());
    };
    for (const std::string_view extension : {"", "ico", "tif", "heic", "avif"}) {
        const auto declared = ruvo::declared_file_picture_size(read, extension);
        if (declared && (declared->width == 0 || declared->height == 0)) std::abort();
    }
    return 0;
}
