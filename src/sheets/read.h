#pragma once
// Reading spreadsheets (CSV, TSV, XLS, XLSX, XLSM, XLSB, ODS) into sheets.

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/csv_dialect.h"
#include "sheets/sheet.h"

namespace ruvo
{

// The sheets of the file, in the workbook's order (one sheet for CSV and TSV).
// Blocking; throws EngineError (Io when the file cannot be read, Unsupported
// for content it cannot read or that exceeds the readers' caps on cells and
// cell text, Cancelled soon after `stop` is requested).
std::vector<Sheet> read_sheets(const std::filesystem::path& path, std::stop_token stop = {});

// How a CSV file is written, as read_csv_bytes reads it: UTF-8 when the bytes are
// valid UTF-8, else Latin-1; the delimiter is the most frequent of , ; tab | on the
// first line (comma on a tie or when there is none).
CsvDialect detect_csv_dialect(std::string_view bytes);

// CSV text as one sheet with that name, in its detected dialect; a UTF-8
// byte-order mark is dropped. Held to the workbooks' caps on cells and text.
Sheet read_csv_bytes(std::string_view bytes, std::string name, std::stop_token stop = {});

// CSV files larger than this are refused before they are read: room for the
// cell-text cap plus the delimiters, quotes and line ends around it.
inline constexpr std::uint64_t kMaxCsvBytes = 1ull << 30;

} // namespace ruvo
