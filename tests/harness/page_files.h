#pragma once
// The built page as the desktop shell serves it, read from a dist folder instead of
// the embedded table: the same lookup with its fallback to the page, the same
// content types, and the same security policy on the page.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::harness
{

// The content security policy the shell sends with every HTML answer. The shell
// adds the digest of its own injected script to script-src; the server injects
// none, so it sends the policy as it stands.
inline constexpr std::string_view page_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: http://asset.localhost data: blob:; "
    "media-src 'self' asset: http://asset.localhost blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

struct PageFile {
    std::string key; // "/index.html", "/assets/index-....js"
    std::string bytes;
    std::string content_type;
    bool is_html = false;
};

// Answers the request path as the shell does: trailing "/" removed, percent-decoded,
// then the name itself, the name + ".html", the name + "/index.html" and last
// "index.html". Names that try to leave the folder ("..") find nothing themselves
// and so fall back to the page. Nothing only when the page itself is missing.
std::optional<PageFile> find_page_file(const std::filesystem::path& dist, std::string_view request_path);

// Marks the page so that its script talks to this server over HTTP: the meta tag
// goes first in the head, before the module script runs.
std::string mark_for_http_bridge(std::string html);

} // namespace ruvo::harness
