/*
 * Serves local files to the page, whole or in byte ranges, when their resolved path is in the
 * scope's set. A request passes through open_asset, which checks the scope, opens the file and
 * takes its size, then through respond_asset, which reads the range header against that size. A
 * whole file is handed on as an open handle, while ranges are read into the body up to a byte
 * budget. The mutex guards the set of allowed paths, the only state shared between requests.
 */
#include "config/asset_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>

#include "core/uuid.h"
#include "fs/file_handle.h"
#include "text/ascii.h"
#include "text/percent.h"

namespace ruvo
{
namespace
{

// The path with every link resolved when it exists, otherwise its lexical normal form.
std::filesystem::path resolved(const std::filesystem::path& path)
{
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (!error) return canonical;
    // Reached on any error, a missing file included: /a/b/../c becomes /a/c, with links left as
    // they are.
    return path.lexically_normal();
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A byte position: digits only. One too large for 64 bits stands for the largest there
// is, which lies past the end of every file, so it is never read as some other number.
std::optional<std::uint64_t> number(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<std::uint64_t>::max();
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string lower_extension(const std::filesystem::path& path)
{
    return ascii_lower(path.extension().string());
}

std::string media_type(const std::filesystem::path& path)
{
    // Keys are lower case with their dot, to match lower_extension. The size must equal the number
    // of rows: a spare empty row would match a file without extension and give it an empty type.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".bmp", "image/bmp"},
        {".avif", "image/avif"},
        {".mp4", "video/mp4"},
        {".m4v", "video/mp4"},
        {".webm", "video/webm"},
        {".mkv", "video/x-matroska"},
        {".mov", "video/quicktime"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".m4a", "audio/mp4"},
        {".pdf", "application/pdf"},
    }};
    auto ext = lower_extension(path);
    for (const auto& [extension, type] : types) {
        if (ext == extension) return std::string(type);
    }
    return "application/octet-stream";
}

AssetResponse status_only(int status)
{
    AssetResponse response;
    response.status = status;
    return response;
}

// Reads `length` bytes at `offset`; false on a read error or a file that shrank.
bool read_at(int fd, std::uint64_t offset, std::uint64_t length, std::string& out)
{
    auto start = out.size();
    // The text is grown first and filled in place after what it already holds. On failure the
    // unread part stays as zero bytes, so callers must drop it.
    out.resize(start + length);
    std::uint64_t done = 0;
    while (done < length) {
        auto got = ::pread(fd, out.data() + start + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before the wanted length was read.
        if (got <= 0) return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

std::string content_range(const ByteRange& range, std::uint64_t size)
{
    return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

} // namespace

void AssetScope::allow_file(const std::filesystem::path& path)
{
    if (!path.is_absolute()) return;
    std::lock_guard lock(mutex_);
    // The target is stored, not the name given: if a link is later pointed at another file, this
    // entry does not admit that file.
    allowed_.insert(resolved(path));
}

bool AssetScope::allows(const std::filesystem::path& path) const
{
    if (!path.is_absolute()) return false;
    // Resolved before locking, so that file system access here does not hold up other threads.
    auto key = resolved(path);
    std::lock_guard lock(mutex_);
    return allowed_.contains(key);
}

// Three outcomes: an empty list means the header is to be ignored and the whole file sent, no
// value means that no range lies within the file (416), and otherwise the ranges come in the order
// asked for.
std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header, std::uint64_t size)
{
    header = trim(header);
    if (!header.starts_with("bytes=")) return std::vector<ByteRange>{};
    header.remove_prefix(6);
    std::vector<ByteRange> ranges;
    bool any_valid_syntax = false;
    while (!header.empty()) {
        auto comma = header.find(',');
        auto spec = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        auto dash = spec.find('-');
        if (dash == std::string_view::npos) return std::vector<ByteRange>{};
        auto first_text = trim(spec.substr(0, dash));
        auto last_text = trim(spec.substr(dash + 1));
        if (first_text.empty()) {
            // "-n": the last n bytes.
            auto suffix = number(last_text);
            if (!suffix) return std::vector<ByteRange>{};
            any_valid_syntax = true;
            // Well formed but without bytes to give, so it is skipped and does not void the other
            // ranges.
            if (*suffix == 0 || size == 0) continue;
            // For 1000 bytes, "-100" gives 900-999; for 60 bytes it gives 0-59.
            auto count = std::min(*suffix, size);
            ranges.push_back({size - count, size - 1});
            continue;
        }
        auto first = number(first_text);
        if (!first) return std::vector<ByteRange>{};
        std::optional<std::uint64_t> last;
        if (!last_text.empty()) {
            last = number(last_text);
            if (!last || *last < *first) return std::vector<ByteRange>{};
        }
        any_valid_syntax = true;
        // This also covers an empty file, so size - 1 below cannot wrap around.
        if (*first >= size) continue;
        // For 1000 bytes, "900-" and "900-5000" both give 900-999.
        ranges.push_back({*first, std::min(last.value_or(size - 1), size - 1)});
    }
    if (!any_valid_syntax) return std::vector<ByteRange>{};
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

OpenedAsset open_asset(const AssetScope& scope, const std::filesystem::path& path)
{
    OpenedAsset asset;
    // Resolved once: the name the scope allows is the name opened, and a link there by
    // the time it is opened is refused rather than followed.
    const auto target = resolved(path);
    // The path as given is tested too, because resolving a relative path to an existing file makes
    // it absolute.
    if (!path.is_absolute() || !scope.allows(target)) {
        asset.status = 403;
        return asset;
    }
    asset.file = FileHandle(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!asset.file) {
        // A link met at the last step fails with another error than these two and so gives 403.
        asset.status = errno == ENOENT || errno == ENOTDIR ? 404 : 403;
        return asset;
    }
    struct stat info {
    };
    // Asked of the open handle, not the path, so type and size belong to the very file that will
    // be read.
    if (::fstat(asset.file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        asset.file.reset();
        asset.status = 403;
        return asset;
    }
    asset.size = static_cast<std::uint64_t>(info.st_size);
    asset.type = media_type(target);
    return asset;
}

AssetResponse respond_asset(const AssetScope& scope, const std::filesystem::path& path, std::string_view range_header)
{
    return respond_asset(open_asset(scope, path), range_header);
}

AssetResponse respond_asset(OpenedAsset asset, std::string_view range_header)
{
    if (!asset.file) return status_only(asset.status);
    const auto size = asset.size;
    const auto& type = asset.type;
    auto ranges = parse_byte_ranges(range_header, size);
    if (!ranges) {
        auto response = status_only(416);
        response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return response;
    }
    AssetResponse response;
    response.headers.emplace_back("Accept-Ranges", "bytes");
    if (ranges->empty()) {
        response.status = 200;
        response.headers.emplace_back("Content-Type", type);
        // The body stays empty here; whoever sends the response reads content_length bytes from
        // the handle.
        response.whole_file = std::move(asset.file);
        response.content_length = size;
        return response;
    }

    response.status = 206;
    std::uint64_t budget = kMaxRangeBody;
    if (ranges->size() == 1) {
        auto range = ranges->front();
        // With a budget of 100, 500-999 is cut to 500-599. Content-Range names the shortened
        // range, so the client can tell what is left to ask for.
        range.last = range.first + std::min(range.length(), budget) - 1;
        if (!read_at(asset.file.get(), range.first, range.length(), response.body)) return status_only(403);
        response.headers.emplace_back("Content-Type", type);
        response.headers.emplace_back("Content-Range", content_range(range, size));
    } else {
        const std::string boundary = new_uuid_hex();
        for (auto range : *ranges) {
            // The budget is shared by the parts: with 100, ranges 0-59 and 200-299 give 60 bytes
            // and then 200-239, and later ranges are left out. Stopping at zero also keeps last
            // from falling below first.
            if (budget == 0) break;
            range.last = range.first + std::min(range.length(), budget) - 1;
            budget -= range.length();
            response.body += "--" + boundary + "\r\nContent-Type: " + type +
                             "\r\nContent-Range: " + content_range(range, size) + "\r\n\r\n";
            if (!read_at(asset.file.get(), range.first, range.length(), response.body)) return status_only(403);
            response.body += "\r\n";
        }
        response.body += "--" + boundary + "--\r\n";
        response.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
    }
    response.content_length = response.body.size();
    return response;
}

std::optional<std::string> read_whole_file(const AssetResponse& response)
{
    std::string bytes;
    // Gives nothing for a range or error response, which has no file handle, or when the file has
    // become shorter than content_length.
    if (!response.whole_file || !read_at(response.whole_file.get(), 0, response.content_length, bytes))
        return std::nullopt;
    return bytes;
}

std::string asset_url(const std::filesystem::path& path)
{
    return "asset://localhost/" + percent_encode(path.string());
}

} // namespace ruvo
