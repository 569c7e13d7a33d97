#pragma once
// Little-endian numbers out of a file held in memory; a read past its end is the
// format's decode error, so no offset from the file is trusted unchecked.

#include <cstdint>
#include <string>

#include "picture/decode/codecs.h"

namespace ruvo
{

class LeReader
{
  public:
    LeReader(Bytes bytes, const char* format) : bytes_(bytes), format_(format) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::uint64_t at, std::uint64_t count) const { return at <= bytes_.size() && bytes_.size() - at >= count; }
    std::uint32_t number(std::uint64_t at, int width) const
    {
        if (!has(at, static_cast<std::uint64_t>(width))) throw decode_error(format_, "the file ends too early");
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | bytes_[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)];
        return value;
    }
    std::uint8_t u8(std::uint64_t at) const { return static_cast<std::uint8_t>(number(at, 1)); }
    std::uint16_t u16(std::uint64_t at) const { return static_cast<std::uint16_t>(number(at, 2)); }
    std::uint32_t u32(std::uint64_t at) const { return number(at, 4); }
    std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(number(at, 4)); }
    // The bytes from `at` on; the decode error when `at` is past the end.
    Bytes from(std::uint64_t at) const
    {
        if (!has(at, 0)) throw decode_error(format_, "an offset points past the end of the file");
        return bytes_.subspan(static_cast<std::size_t>(at));
    }

  private:
    Bytes bytes_;
    const char* format_;
};

} // namespace ruvo
