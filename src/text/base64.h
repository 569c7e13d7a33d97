#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);
// The bytes of canonical standard Base64 (correct padding, unused bits zero, nothing
// else in the text), or nothing when the text is not that.
std::optional<std::string> base64_decode(std::string_view text);

} // namespace ruvo
