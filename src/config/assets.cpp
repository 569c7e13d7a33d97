/*
 * Answers page requests from a table of Brotli-compressed files held in memory. serve_asset
 * decodes the request path, turns each candidate name into a table key and asks
 * AssetTable::lookup, which finds the record and decompresses it anew on every call. A record
 * whose data does not decompress looks the same as an absent one, so the next candidate is tried.
 * The MIME type is chosen last, from the name that matched.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "text/percent.h"
#include "text/utf8.h"

namespace ruvo
{

std::optional<std::string> brotli_decompress(std::string_view compressed)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) return std::nullopt;
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    // The decoder advances both input variables itself. The first call gets the whole input, and
    // later calls only continue because the output buffer was full.
    auto available_in = compressed.size();
    auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = buffer.size();
        std::uint8_t* next_out = buffer.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        // available_out now holds the unused room: with 65000 bytes left of 65536, 536 bytes were
        // produced and are appended.
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    }
    BrotliDecoderDestroyInstance(state);
    // NEEDS_MORE_INPUT with all input used means the stream was cut short.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
    return out;
}

std::optional<std::string> AssetTable::lookup(std::string_view key) const
{
    // The search needs the records in ascending byte order of path. It yields the first record not
    // less than the key, which may be a different one, hence the equality test that follows.
    auto found = std::lower_bound(records_.begin(), records_.end(), key,
                                  [](const EmbeddedAsset& record, std::string_view k) { return record.path < k; });
    if (found == records_.end() || std::string_view(found->path) != key) return std::nullopt;
    return brotli_decompress(std::string_view(reinterpret_cast<const char*>(found->data), found->size));
}

std::string percent_decode(std::string_view text)
{
    // Escapes are decoded before the UTF-8 check because one character can span several of them:
    // "%C3%A9" is a single letter only once both bytes are joined.
    return valid_utf8(percent_decoded(text));
}

std::string mime_type_for(std::string_view name)
{
    // The dot is part of each suffix, so "app.mjs" does not match ".js". Matching is
    // case-sensitive: "LOGO.PNG" gets the fallback type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> types{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain"},
    }};
    for (const auto& [extension, type] : types) {
        if (name.ends_with(extension)) return std::string(type);
    }
    return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path)
{
    // "/" becomes empty here and so ends up as "index.html" below.
    if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
    std::string name = percent_decode(request_path);
    if (name.empty())
        name = "index.html";
    else if (name.front() == '/')
        name.erase(0, 1);

    // Components joined with "/" whatever separators the name held in a row.
    auto key_of = [](std::string_view n) {
        std::string key;
        std::size_t start = 0;
        // Empty components are skipped and each kept one gets a leading "/", so "docs//intro"
        // becomes "/docs/intro", the form the table's paths have.
        while (start <= n.size()) {
            auto end = n.find('/', start);
            if (end == std::string_view::npos) end = n.size();
            if (end > start) {
                key += '/';
                key.append(n.substr(start, end - start));
            }
            start = end + 1;
        }
        return key;
    };

    const std::array<std::string, 4> candidates{name, name + ".html", name + "/index.html", "index.html"};
    for (const auto& candidate : candidates) {
        const std::string key = key_of(candidate);
        if (auto bytes = table.lookup(key)) {
            ServedAsset served;
            served.name = key.substr(1);
            served.bytes = std::move(*bytes);
            // The type follows the file found, not the one requested: "about" answered by
            // "about.html" is sent as text/html.
            served.mime_type = mime_type_for(served.name);
            served.is_html = served.name.ends_with(".html");
            return served;
        }
    }
    return std::nullopt;
}

} // namespace ruvo
