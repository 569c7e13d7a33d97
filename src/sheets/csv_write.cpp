// CSV output: UTF-8 with a byte-order mark, commas, LF, quotes only where needed.

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/outputs.h"
#include "sheets/write.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kBufferBytes = 8 * 1024;

void append_field(std::string& out, const std::string& text)
{
    // Only a comma, a quote or a line end forces quotes; inside them each quote is doubled, so a"b
    // is written as "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_row(std::string& out, const Row& row)
{
    // A record must show that it exists: a lone empty field is written as "".
    if (row.empty() || (row.size() == 1 && cell_text(row.front()).empty())) {
        out += "\"\"\n";
        return;
    }
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) out.push_back(',');
        append_field(out, cell_text(row[i]));
    }
    out.push_back('\n');
}

} // namespace

std::string csv_text(const std::vector<Row>& rows)
{
    std::string out = "\xEF\xBB\xBF";
    for (const Row& row : rows)
        append_row(out, row);
    return out;
}

// Opening empties a file that already exists. Rows gather in the buffer and go out in blocks, so
// memory use follows the longest row, not the sheet.
void write_csv(const std::vector<Row>& rows, const std::filesystem::path& path, std::stop_token stop)
{
    const FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) throw EngineError::io(errno);
    std::string buffer = "\xEF\xBB\xBF";
    buffer.reserve(2 * kBufferBytes);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        append_row(buffer, rows[r]);
        // Tested after whole rows, so a block may exceed kBufferBytes by almost a row. The stop is
        // looked at only after a block is written; a cancelled write leaves the blocks written so
        // far in the file.
        if (buffer.size() >= kBufferBytes) {
            if (!write_fully(file.get(), buffer)) throw EngineError::message(std::strerror(errno));
            buffer.clear();
            if (stop.stop_requested()) throw EngineError::cancelled();
        }
    }
    // What is left after the last full block; without rows, just the byte-order mark.
    write_all(file.get(), buffer);
}

} // namespace ruvo
