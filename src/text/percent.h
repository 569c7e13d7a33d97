#pragma once
// Percent-encoding of bytes in URLs.

#include <string>
#include <string_view>

namespace ruvo
{

// The bytes with every one outside A-Z a-z 0-9 - . _ ~ and `also_keep` written as
// "%XX" (upper-case hexadecimal).
std::string percent_encode(std::string_view bytes, std::string_view also_keep = {});

// The bytes a percent-encoded text stands for; a "%" not followed by two hexadecimal
// digits stays as it is. With `plus_is_space` (form data) "+" reads as a space.
std::string percent_decoded(std::string_view text, bool plus_is_space = false);

} // namespace ruvo
