/*
 * Builds the engine's errors and the text shown for them. The named factories choose a kind and a
 * payload, and the constructor composes the display text once through display_text. Paths pass
 * through display_path first, so that any file name, whatever its bytes, becomes printable text;
 * payloads given as text are stored as they come.
 */
#include "core/error.h"

#include <string_view>

#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Io and Message payloads are already complete sentences and get no prefix; Cancelled ignores its
// payload.
std::string display_text(EngineError::Kind kind, const std::string& payload)
{
    using K = EngineError::Kind;
    switch (kind) {
    case K::FileNotFound:
        return "File not found: " + payload;
    case K::NotAFile:
        return "Not a file: " + payload;
    case K::NotAFolder:
        return "Not a folder: " + payload;
    case K::InvalidOptions:
        return "Invalid options: " + payload;
    case K::Unsupported:
        return "Unsupported or damaged file: " + payload;
    case K::Cancelled:
        return "Cancelled";
    case K::Io:
    case K::Message:
        return payload;
    }
    return payload;
}

// The text with each control character (C0, DEL and C1) written as an escape. The
// escapes hold no control character, so text shown once is shown unchanged again.
std::string with_controls_escaped(const std::string& text)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F. The upper bound is enough
        // because the caller passes valid UTF-8, where a continuation byte is never below 0x80.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\r') {
            shown += "\\r";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The two hexadecimal digits come from the byte's halves: 0x1B is written as \x1b.
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else if (c1) {
            const auto code = static_cast<unsigned char>(text[++i]);
            shown += {'\\', 'u', '0', '0', kHex[code >> 4], kHex[code & 0xF]};
        } else {
            shown += text[i];
        }
    }
    return shown;
}

} // namespace

// The display text is built from the members because payload has been moved from by then. This
// relies on kind_ and payload_ being declared before display_, as members are initialised in
// declaration order.
EngineError::EngineError(Kind kind, std::string payload, int os_code)
    : kind_(kind), payload_(std::move(payload)), os_code_(os_code), display_(display_text(kind_, payload_))
{
}

std::string display_path(const std::filesystem::path& path)
{
    // A path may hold arbitrary bytes, so it is made valid UTF-8 before the escaping, which
    // depends on well-formed sequences.
    return with_controls_escaped(valid_utf8(path.native()));
}

std::string display_file_name(const std::filesystem::path& path)
{
    // A path ending in a separator has an empty file name and gives empty text.
    return display_path(path.filename());
}

EngineError EngineError::file_not_found(const std::filesystem::path& path)
{
    return {Kind::FileNotFound, display_path(path)};
}
EngineError EngineError::not_a_file(const std::filesystem::path& path)
{
    return {Kind::NotAFile, display_path(path)};
}
EngineError EngineError::not_a_folder(const std::filesystem::path& path)
{
    return {Kind::NotAFolder, display_path(path)};
}
EngineError EngineError::invalid_options(std::string text)
{
    return {Kind::InvalidOptions, std::move(text)};
}
EngineError EngineError::unsupported(std::string text)
{
    return {Kind::Unsupported, std::move(text)};
}
EngineError EngineError::cancelled()
{
    return {Kind::Cancelled, {}};
}
EngineError EngineError::io(int os_code)
{
    return io(std::error_code(os_code, std::generic_category()));
}
EngineError EngineError::io(const std::error_code& code)
{
    // Only these two categories carry operating system codes. A number from another category would
    // be misleading as an "os error", so just its description is kept.
    if (code.category() != std::generic_category() && code.category() != std::system_category()) {
        return io_text(code.message());
    }
    // On Linux, code 2 reads "No such file or directory (os error 2)"; the number is also kept
    // separately in the error.
    return {Kind::Io, code.message() + " (os error " + std::to_string(code.value()) + ")", code.value()};
}
EngineError EngineError::io_text(std::string description)
{
    return {Kind::Io, std::move(description)};
}
EngineError EngineError::message(std::string text)
{
    return {Kind::Message, std::move(text)};
}

nlohmann::json reply_engine_error(const EngineError& error)
{
    // The reply is a bare JSON string, so the kind and the system code are not passed on as
    // separate fields.
    return nlohmann::json(error.what());
}

} // namespace ruvo
