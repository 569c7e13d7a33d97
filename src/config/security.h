#pragma once
// The gates between the page and the rest of the system: the page's content security
// policy, the grant table of the shell's own facilities, and the opener's URL scope.
// The program's own commands are not in the grant table: any window showing the
// program's own page may call them.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo
{

// The policy every HTML page of the program is served with. The media player also
// plays from the loopback media server, whose port the system picks at each start.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: http://asset.localhost data: blob:; media-src 'self' asset: http://asset.localhost "
    "http://127.0.0.1:* blob:; "
    "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost asset:; object-src 'none'; base-uri 'self'; "
    "frame-ancestors 'none'";

// "'sha256-" + base64 of the SHA-256 of the script text + "'".
std::string csp_script_digest(std::string_view script);
// The policy with the digests added to its script-src directive.
std::string csp_with_script_digests(std::string_view policy, std::span<const std::string> digests);

// Facility commands are named "plugin:{facility}|{operation}": answers the
// "{facility}|{operation}" part, or nothing for any other command.
std::optional<std::string_view> facility_name(std::string_view command);
// Whether a window of this label may call the facility command.
bool facility_command_granted(std::string_view command, std::string_view window_label);
// The names of every granted facility command, in table order.
std::span<const std::string_view> granted_facility_commands();
// "*" in the pattern matches any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

// The opener opens only URLs of these schemes: mailto, tel, http, https.
bool opener_url_allowed(std::string_view url);

} // namespace ruvo
