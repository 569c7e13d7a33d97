#pragma once
// Removes personal data from crash and error reports before they are stored or sent.

#include <optional>
#include <string>
#include <string_view>

namespace ruvo
{

// File paths become "<path>" (a source location keeps its part from "src/" on),
// e-mail addresses "<email>", the user name (when longer than 2 bytes) "<user>";
// the result is cut to 4000 characters.
std::string scrub_report(std::string_view text, std::optional<std::string_view> user_name);

// The user name to remove from reports: USER, else LOGNAME, else none.
std::optional<std::string> report_user_name();

} // namespace ruvo
