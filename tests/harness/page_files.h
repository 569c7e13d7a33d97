#pragma once
// The built page as the desktop shell serves it, read from a dist folder instead of
// the embedded table: the same lookup with its fallback to the page and the same
// content types (the server adds the shell's security policy to the page).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ruvo::harness
{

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

// The file's bytes; nothing when it cannot be read.
std::optional<std::string> read_file_bytes(const std::filesystem::path& path);

// Marks the page so that its script talks to this server over HTTP: the meta tag
// goes first in the head, before the module script runs.
std::string mark_for_http_bridge(std::string html);

} // namespace ruvo::harness
