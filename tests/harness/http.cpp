/*
 * Turns the text of one HTTP request head into an HttpRequest, and an HttpResponse back into the
 * bytes to send; reading the socket and the body is left to the caller. parse_request_head stores
 * field names in lower case, and header relies on that when it looks one up. The path and the
 * query stay undecoded until query_value decodes the pairs it compares. No state is kept between
 * calls.
 */
#include "harness/http.h"

#include <algorithm>

#include "text/percent.h"

namespace ruvo::harness
{
namespace
{

std::string lower(std::string_view text)
{
    std::string out(text);
    // tolower needs a value that fits an unsigned char, so the lambda's parameter type keeps bytes
    // above 127 from arriving as negative numbers.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// A token in the sense of HTTP: no separators, no controls.
bool is_token(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        // Controls, the space and DEL fall outside 33 to 126, as do bytes above 127; an empty text
        // is refused as well.
        return c > 32 && c < 127 &&
               std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string_view::npos;
    });
}

} // namespace

std::optional<std::string> HttpRequest::header(std::string_view name) const
{
    const std::string key = lower(name);
    // A field sent twice gives its first value.
    for (const auto& [field, value] : headers)
        if (field == key) return value;
    return std::nullopt;
}

std::optional<HttpRequest> parse_request_head(std::string_view head)
{
    HttpRequest request;
    std::size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const auto first_space = request_line.find(' ');
    const auto last_space = request_line.rfind(' ');
    // Equal positions mean a single space, as in "GET /", where the version is lacking.
    if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
    request.method = std::string(request_line.substr(0, first_space));
    const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
    const std::string_view version = request_line.substr(last_space + 1);
    // Only a target that starts with a slash passes, so a full URL or "*" is refused.
    if (!is_token(request.method) || target.empty() || target.front() != '/' || version.substr(0, 5) != "HTTP/")
        return std::nullopt;
    const auto question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

    while (line_end != std::string_view::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, line_end == std::string_view::npos ? head.npos : line_end - start);
        if (line.empty()) continue;
        const auto colon = line.find(':');
        // A blank before the colon fails the token check, so "Host : x" makes the whole head
        // malformed, as does a folded line.
        if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
        request.headers.emplace_back(lower(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }
    return request;
}

std::optional<std::string> query_value(std::string_view query, std::string_view key)
{
    std::size_t start = 0;
    // start may equal the size, which gives one last empty pair after a trailing "&". For "a=1"
    // the end is 3, start becomes 4 and the loop stops.
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        const auto equals = pair.find('=');
        // Without "=" the position is npos and the whole pair is the key, so "b" in "a=1&b" gives
        // an empty string and not nothing.
        if (percent_decoded(pair.substr(0, equals), true) == key)
            return equals == std::string_view::npos ? std::string() : percent_decoded(pair.substr(equals + 1), true);
        start = end + 1;
    }
    return std::nullopt;
}

HttpResponse HttpResponse::text(int status, std::string body)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

HttpResponse HttpResponse::json(std::string body)
{
    HttpResponse response;
    response.content_type = "application/json";
    response.body = std::move(body);
    return response;
}

std::string_view status_reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

std::string serialize(const HttpResponse& response)
{
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      std::string(status_reason(response.status)) + "\r\nContent-Type: " + response.content_type +
                      "\r\nContent-Length: " + std::to_string(response.body.size()) +
                      "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    // The empty line ends the fields and is written even when no body follows.
    out += "\r\n";
    if (!response.head_only) out += response.body;
    return out;
}

} // namespace ruvo::harness
