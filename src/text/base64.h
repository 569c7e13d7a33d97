#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);
// The bytes of canonical standard Base64, the form base64_encode writes: a length that
// is a multiple of 4, "=" only as the padding at the end, unused bits zero, nothing
// else (no spaces, no line breaks). None for any other text.
std::optional<std::string> base64_decode(std::string_view text);

} // namespace ruvo
