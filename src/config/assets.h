#pragma once
// The web interface's files, carried inside the executable. Each record holds a file
// of the interface's build output, Brotli-compressed; the table is sorted by path so a
// lookup is a binary search. tools/embed_assets writes the tables at build time.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo
{

struct EmbeddedAsset {
    const char* path; // "/" + the file's path in the build output, "/" between components
    const unsigned char* data;
    std::size_t size;
};

class AssetTable
{
  public:
    AssetTable() = default;
    explicit AssetTable(std::span<const EmbeddedAsset> records) : records_(records) {}

    // The decompressed bytes of the asset stored under exactly this key; nothing when
    // the key is absent or the stored data does not decompress.
    std::optional<std::string> lookup(std::string_view key) const;
    std::span<const EmbeddedAsset> records() const { return records_; }

  private:
    std::span<const EmbeddedAsset> records_;
};

// What the page protocol answers for one request.
struct ServedAsset {
    std::string name; // the table path without its leading "/"
    std::string bytes;
    std::string mime_type;
    bool is_html = false;
};

// Resolves a request path of the page protocol: one trailing "/" dropped, percent-
// decoded, then the name, name + ".html", name + "/index.html" and last "index.html"
// tried in turn, so a path the table lacks yields the page. Nothing only when even
// the page is missing.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// "%41" becomes "A"; a "%" without two hexadecimal digits stays as it is; byte
// sequences that are not UTF-8 become U+FFFD.
std::string percent_decode(std::string_view text);

// The content type the page protocol sends for a file name.
std::string mime_type_for(std::string_view name);

// Decompresses one Brotli stream; nothing when it is damaged or truncated.
std::optional<std::string> brotli_decompress(std::string_view compressed);

} // namespace ruvo
