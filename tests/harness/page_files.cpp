/*
 * Turns a request path into the bytes, content type and HTML flag of a file below a dist folder,
 * with the index page as the last resort. find_page_file normalises the path into a key, and
 * read_key loads the file behind that key; both split names through components, so one rule
 * decides which names are refused. Nothing is kept between calls. mark_for_http_bridge is a
 * separate step on the text of a page.
 */
#include "harness/page_files.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "config/assets.h"
#include "harness/http.h"
#include "text/percent.h"

namespace ruvo::harness
{
namespace
{

// The components of the name, or nothing when one of them would step outside the
// folder or cannot be a file name.
std::optional<std::vector<std::string>> components(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        // Without a further slash, end is the size and start becomes size + 1, which ends the
        // loop.
        const auto end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "." || part == ".." || part.find('\0') != std::string_view::npos || part.find('\\') != part.npos)
            return std::nullopt;
        if (!part.empty()) parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::optional<PageFile> read_key(const std::filesystem::path& dist, const std::string& key)
{
    const auto parts = components(key);
    if (!parts || parts->empty()) return std::nullopt;
    std::filesystem::path file = dist;
    for (const auto& part : *parts)
        file /= part;
    std::error_code error;
    // The error_code overload returns false instead of throwing. A folder fails here too, so
    // "/docs" can go on to "/docs/index.html".
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    auto bytes = read_file_bytes(file);
    if (!bytes) return std::nullopt;
    PageFile page;
    page.key = key;
    page.bytes = std::move(*bytes);
    page.content_type = mime_type_for(key);
    page.is_html = key.ends_with(".html");
    return page;
}

} // namespace

std::optional<std::string> read_file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<PageFile> find_page_file(const std::filesystem::path& dist, std::string_view request_path)
{
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    // Decoding comes before the split, so an encoded slash or dot is judged as the character it
    // stands for.
    std::string name = percent_decoded(request_path);
    if (name.empty())
        name = "index.html";
    else if (name.front() == '/')
        name.erase(0, 1);

    const auto parts = components(name);
    if (parts && !parts->empty()) {
        std::string key;
        for (const auto& part : *parts)
            key += "/" + part;
        for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
            if (auto page = read_key(dist, candidate)) return page;
        }
    }
    if (auto page = read_key(dist, "/index.html")) return page;
    return std::nullopt;
}

std::string mark_for_http_bridge(std::string html)
{
    static constexpr std::string_view mark = "<meta name=\"ruvo-bridge\" content=\"http\">";
    // Lowering keeps the length, so positions found in this copy hold in html.
    std::string lowered(html.size(), ' ');
    for (std::size_t i = 0; i < html.size(); ++i)
        lowered[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
    std::size_t head = lowered.find("<head");
    // "<header" is not the head.
    while (head != std::string::npos && head + 5 < lowered.size() && lowered[head + 5] != '>' &&
           lowered[head + 5] != ' ' && lowered[head + 5] != '\t' && lowered[head + 5] != '\n')
        head = lowered.find("<head", head + 5);
    const std::size_t close = head == std::string::npos ? std::string::npos : lowered.find('>', head);
    // In "<!doctype html><head>" the tag starts at 15 and closes at 20, so the mark goes in at 21;
    // without a head it goes in at 0.
    html.insert(close == std::string::npos ? 0 : close + 1, mark);
    return html;
}

} // namespace ruvo::harness
