#pragma once

#include <string>
#include <string_view>

namespace ruvo
{

// The script every window runs at document start, before the page's own scripts.
std::string_view bridge_script();

// The window label the bridge reports: put in a one-line script of its own that
// runs just before the bridge, as a JSON string (labels are chosen by native code).
std::string bridge_label_script(std::string_view label);

// The loopback media server's base address the bridge's mediaUrl builds on, put in a
// one-line script of the same kind (the address is made by native code).
std::string bridge_media_script(std::string_view base);

} // namespace ruvo
