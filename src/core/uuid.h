#pragma once

#include <string>

namespace ruvo
{

// A random UUID version 4 (RFC 4122 variant) from the system's random source,
// as 32 lower-case hexadecimal digits without hyphens.
std::string new_uuid_hex();
// The same kind of UUID in its usual 8-4-4-4-12 form.
std::string new_uuid_text();

} // namespace ruvo
