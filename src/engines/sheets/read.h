#pragma once
// Reading spreadsheets (CSV, TSV, XLS, XLSX, XLSM, XLSB, ODS) into sheets.

#include <filesystem>
#include <string_view>
#include <vector>

#include "engines/sheets/sheet.h"

namespace ruvo {

// The sheets of the file, in the workbook's order (one sheet for CSV and TSV).
// Blocking; throws EngineError (Io when the file cannot be read, Unsupported
// for content it cannot read).
std::vector<Sheet> read_sheets(const std::filesystem::path& path);

// CSV text as one sheet with that name: UTF-8 (else Latin-1), byte-order mark
// dropped, delimiter detected from the first line.
Sheet read_csv_bytes(std::string_view bytes, std::string name);

}  // namespace ruvo
