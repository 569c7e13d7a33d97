/*
 * Judges a finished PDF piece from three small reads instead of parsing it: the first bytes, the
 * tail, and the place the tail points to. Each read depends on the one before, and the first that
 * does not fit settles the answer as not whole. Only then is the output folder's free space looked
 * at, to choose which error to throw.
 */
#include "engines/pdf/split_piece.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/output_space.h"
#include "text/decimal.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Every complete PDF has its end marker and the offset before it in its last kilobyte.
constexpr off_t kTail = 1024;

// Gives nullopt only when the read fails. Near the end of the file the result is simply shorter
// than asked, so callers must compare contents and not count on `length` bytes.
std::optional<std::string> read_at(int fd, off_t offset, off_t length)
{
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), offset);
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

bool is_space(char c)
{
    // The six characters PDF counts as white space, NUL among them.
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

std::string_view skip_space(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    return text;
}

// Takes the digits at the start of `text`; none gives an empty view.
std::string_view take_digits(std::string_view& text)
{
    const auto end = std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
    const std::string_view digits = text.substr(0, static_cast<std::size_t>(end - text.begin()));
    text.remove_prefix(digits.size());
    return digits;
}

// The offset "startxref" gives before the last "%%EOF" of the tail.
std::optional<std::uint64_t> startxref_offset(std::string_view tail)
{
    // Searches backwards, since a PDF updated in place can hold several end markers and only the
    // last one counts.
    const std::size_t eof = tail.rfind("%%EOF");
    if (eof == std::string_view::npos) return std::nullopt;
    constexpr std::string_view keyword = "startxref";
    const std::size_t start = tail.substr(0, eof).rfind(keyword);
    if (start == std::string_view::npos) return std::nullopt;
    std::string_view rest = skip_space(tail.substr(start + keyword.size(), eof - start - keyword.size()));
    const std::string_view digits = take_digits(rest);
    // Only white space may surround the number: "startxref 1234 %%EOF" gives 1234, while
    // "startxref 12x4 %%EOF" stops at the x and gives nothing.
    if (digits.empty() || !skip_space(rest).empty()) return std::nullopt;
    return parse_decimal<std::uint64_t>(digits);
}

// "xref", or an object's header "12 0 obj".
bool starts_cross_reference(std::string_view text)
{
    if (text.starts_with("xref")) return true;
    // take_digits moves `text` past the number, so each test looks at what follows it. For "12 0
    // obj" it takes 12, needs a space, takes 0, needs a space, and then expects "obj".
    if (take_digits(text).empty() || text.empty() || !is_space(text.front())) return false;
    text = skip_space(text);
    if (take_digits(text).empty() || text.empty() || !is_space(text.front())) return false;
    return skip_space(text).starts_with("obj");
}

} // namespace

bool split_piece_is_whole(const fs::path& piece)
{
    const FileHandle file(::open(piece.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {
    };
    // The size is used for the offsets below, and it is only meaningful for a regular file.
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const auto head = read_at(file.get(), 0, 5);
    if (!head || *head != "%PDF-") return false;
    // A file shorter than the tail is read from its start, as the offset must not go negative.
    const off_t tail_start = std::max<off_t>(0, info.st_size - kTail);
    const auto tail = read_at(file.get(), tail_start, info.st_size - tail_start);
    if (!tail) return false;
    const std::optional<std::uint64_t> offset = startxref_offset(*tail);
    // Checked before the cast to off_t below, so a huge number cannot turn into a negative offset.
    if (!offset || *offset >= static_cast<std::uint64_t>(info.st_size)) return false;
    // 32 bytes leave room for an object header with long numbers; near the end of the file fewer
    // may come back.
    const auto section = read_at(file.get(), static_cast<off_t>(*offset), 32);
    return section && starts_cross_reference(*section);
}

void check_split_piece(const fs::path& piece, const fs::path& output_folder)
{
    // A whole piece passes even if the disk has filled up since.
    if (split_piece_is_whole(piece)) return;
    if (folder_out_of_space(output_folder)) throw not_enough_space();
    throw EngineError::message("the PDF was not written completely");
}

} // namespace ruvo
