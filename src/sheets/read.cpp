// Choosing the reader by extension (then by content) and shaping its errors.

#include "sheets/read.h"

#include <fcntl.h>

#include <cerrno>

#include "core/error.h"
#include "fs/file_handle.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "sheets/workbook.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using sheets::FormatError;
using sheets::SheetCollector;
using Reader = void (*)(const std::filesystem::path&, SheetCollector&);

// The extension as written: after the file name's last dot, unless that dot
// opens the name (".profile") or the name is "..".
std::string extension_of(const std::filesystem::path& path)
{
    const std::string name = path.filename().native();
    if (name.empty() || name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return valid_utf8(std::string_view(name).substr(dot + 1));
}

Reader reader_for_extension(std::string_view ext)
{
    if (ext == "xls" || ext == "xla") return sheets::read_xls;
    if (ext == "xlsx" || ext == "xlsm" || ext == "xlam") return sheets::read_xlsx;
    if (ext == "xlsb") return sheets::read_xlsb;
    if (ext == "ods") return sheets::read_ods;
    return nullptr;
}

// Runs one format reader; FormatErrors become the user-facing errors. Answers
// false when it failed before reaching any sheet and `probing` asks for that.
bool run_reader(Reader reader, const std::filesystem::path& path, std::vector<Sheet>& out, bool probing,
                std::stop_token stop)
{
    SheetCollector collector(std::move(stop));
    try {
        reader(path, collector);
    } catch (const FormatError& error) {
        if (const std::string* name = collector.open_sheet()) {
            throw EngineError::unsupported("could not read sheet \"" + *name + "\": " + error.what());
        }
        if (probing && !collector.started()) return false;
        throw EngineError::unsupported(std::string("could not open the spreadsheet: ") + error.what());
    } catch (const std::bad_alloc&) {
        throw EngineError::unsupported("could not open the spreadsheet: it needs more memory than is available");
    } catch (const EngineError&) {
        throw;
    } catch (const std::exception& error) {
        // A damaged file must never surface as anything but a refusal of that file.
        throw EngineError::unsupported(std::string("could not open the spreadsheet: ") + error.what());
    }
    out = collector.take();
    if (out.empty()) throw EngineError::unsupported("this spreadsheet has no sheets");
    return true;
}

std::vector<Sheet> read_workbook(const std::filesystem::path& path, std::string_view ext, const std::stop_token& stop)
{
    // Opening a folder or a missing file is an I/O matter, not a format one.
    if (const FileHandle probe(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); !probe) throw EngineError::io(errno);

    std::vector<Sheet> sheets;
    if (const Reader reader = reader_for_extension(ext)) {
        run_reader(reader, path, sheets, false, stop);
        return sheets;
    }
    for (const Reader reader : {sheets::read_xls, sheets::read_xlsx, sheets::read_xlsb, sheets::read_ods}) {
        if (run_reader(reader, path, sheets, true, stop)) return sheets;
    }
    throw EngineError::unsupported("could not open the spreadsheet: Cannot detect file format");
}

} // namespace

std::vector<Sheet> read_sheets(const std::filesystem::path& path, std::stop_token stop)
{
    const std::string ext = extension_of(path);
    const std::string lower = ascii_lower(ext);
    if (lower == "csv" || lower == "tsv") {
        std::error_code failed;
        if (const std::uintmax_t size = std::filesystem::file_size(path, failed); !failed && size > kMaxCsvBytes) {
            throw EngineError::unsupported("could not open the spreadsheet: the CSV file is larger than " +
                                           std::to_string(kMaxCsvBytes >> 20) + " MB");
        }
        return {read_csv_bytes(read_text_file(path), output_stem(path), std::move(stop))};
    }
    return read_workbook(path, ext, stop);
}

} // namespace ruvo
