#pragma once
// Text placed into XML or HTML markup.

#include <string>
#include <string_view>

namespace ruvo
{

// Appends the text with & < > and " as entities (so it can stand in an element or a
// quoted attribute) and without the control characters XML 1.0 forbids.
void append_markup_text(std::string& out, std::string_view text);
std::string markup_text(std::string_view text);

} // namespace ruvo
