#pragma once
// The asset protocol hands local files to the page, but only files that native code
// allowed one by one. Both the allowed path and the requested path are resolved
// through symbolic links, so a link can neither widen nor dodge the scope.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fs/file_handle.h"

namespace ruvo
{

class AssetScope
{
  public:
    // Allows exactly this file (after resolving links). Relative paths are refused.
    void allow_file(const std::filesystem::path& path);
    // Whether a request for this path is inside the scope.
    bool allows(const std::filesystem::path& path) const;

  private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> allowed_;
};

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0; // inclusive
    std::uint64_t length() const { return last - first + 1; }
};

// The ranges of a "Range" header for a file of `size` bytes. An empty list means the
// header is absent or not understood (serve the whole file); nothing means no range
// can be satisfied (answer 416).
std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size);

// A file of the scope opened for one request. The path is resolved once and the file
// opened once, refusing a link in its place, and every byte of the answer comes from
// that descriptor: a link swapped in under the name meanwhile is never followed.
struct OpenedAsset {
    int status = 200; // 403 or 404 when nothing was opened
    FileHandle file;
    std::uint64_t size = 0;
    std::string type;
};

OpenedAsset open_asset(const AssetScope& scope, const std::filesystem::path& path);

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Set for a whole-file answer: the body is the file this descriptor holds open,
    // streamed or mapped from it instead.
    FileHandle whole_file;
    std::uint64_t content_length = 0;
};

// The whole file a whole-file answer holds open; nothing when it cannot be read.
std::optional<std::string> read_whole_file(const AssetResponse& response);

// Longest body one range answer carries; a longer range is answered in part, which
// every media player handles by asking for the rest.
inline constexpr std::uint64_t kMaxRangeBody = 8u << 20;

// Answers one request of the asset protocol: 403 outside the scope or when access is
// denied, 404 when an allowed file does not exist, 416 for unsatisfiable ranges, 206
// for one or several ranges (multipart/byteranges), 200 for the whole file.
AssetResponse respond_asset(const AssetScope& scope, const std::filesystem::path& path, std::string_view range_header);
// The same for a file already opened.
AssetResponse respond_asset(OpenedAsset asset, std::string_view range_header);

// The URL under which the page reaches a local file: "asset://localhost/" followed by
// the percent-encoded path (every byte but unreserved characters encoded).
std::string asset_url(const std::filesystem::path& path);

} // namespace ruvo
