#pragma once

#include <string>
#include <string_view>

namespace ruvo
{

// Lower case by the Unicode tables of the C library, independent of the process's
// own locale. UTF-8 in, valid UTF-8 out: a byte that is not UTF-8 becomes U+FFFD.
std::string unicode_lower(std::string_view text);

} // namespace ruvo
