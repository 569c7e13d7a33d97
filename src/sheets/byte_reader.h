#pragma once
// Bounds-checked little-endian reading of binary records (XLS, XLSB). Every read
// past the end throws FormatError, so a truncated record can never be overrun.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sheets/workbook.h"

namespace ruvo::sheets
{

// Up to eight bytes as one little-endian number.
inline std::uint64_t little_endian(std::string_view raw)
{
    std::uint64_t value = 0;
    for (std::size_t i = raw.size(); i-- > 0;)
        value = (value << 8) | static_cast<unsigned char>(raw[i]);
    return value;
}

class ByteReader
{
  public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    std::size_t position() const noexcept { return pos_; }
    void skip(std::size_t count)
    {
        need(count);
        pos_ += count;
    }
    std::string_view take(std::size_t count)
    {
        need(count);
        const std::string_view out = bytes_.substr(pos_, count);
        pos_ += count;
        return out;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)[0]); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    double f64()
    {
        const std::uint64_t bits = little(8);
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

  private:
    void need(std::size_t count) const
    {
        if (count > remaining()) throw FormatError("a record is truncated");
    }
    std::uint64_t little(std::size_t count) { return little_endian(take(count)); }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// UTF-16LE code units as UTF-8; unpaired surrogates become U+FFFD.
void append_utf16le(std::string& out, std::string_view units);

// An RK number: a 30-bit integer or the high bits of a double, optionally divided by 100.
double decode_rk(std::uint32_t rk);

} // namespace ruvo::sheets
