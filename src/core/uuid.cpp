/*
 * Fills 16 bytes from the kernel's random source, stamps the version and variant bits over them
 * and writes them as hexadecimal. Both public functions share these steps and differ only in the
 * hyphens.
 */
#include "core/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "core/error.h"

namespace ruvo
{
namespace
{

std::array<std::uint8_t, 16> random_uuid_bytes()
{
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what is already filled.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EngineError::io(errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    // Only the high bits are replaced: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes
    // 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return bytes;
}

std::string hex(const std::array<std::uint8_t, 16>& bytes, bool hyphens)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Counted in bytes, two digits each: a hyphen before bytes 4, 6, 8 and 10 gives
        // 8-4-4-4-12.
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

} // namespace

std::string new_uuid_hex()
{
    return hex(random_uuid_bytes(), false);
}
std::string new_uuid_text()
{
    return hex(random_uuid_bytes(), true);
}

} // namespace ruvo
