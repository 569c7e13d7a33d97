#pragma once
// Appending the little-endian integers of the Windows file headers (BMP, ICO).

#include <cstdint>
#include <string>

namespace ruvo
{

inline void put_u16_le(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

inline void put_u32_le(std::string& out, std::uint32_t value)
{
    put_u16_le(out, value & 0xFFFF);
    put_u16_le(out, value >> 16);
}

} // namespace ruvo
