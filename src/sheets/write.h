#pragma once
// Writing sheets as one spreadsheet output: an XLSX workbook, an ODS package,
// or CSV text (one file per sheet when there are several).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/doc_format.h"
#include "sheets/sheet.h"

namespace ruvo
{

// The spreadsheet formats a conversion can end in.
enum class SheetTarget { Xlsx, Ods, Csv };

// The spreadsheet format of a document format: xlsx, ods and csv; none for the others.
std::optional<SheetTarget> sheet_target_for(DocFormat format);

// XLSX and ODS outputs are built in memory; this bounds what they may hold.
inline constexpr std::uint64_t kMaxWrittenCells = 5'000'000;

// Writes the sheets into the folder under free names made from the stem and
// answers the paths written, in order. Every file goes through a hidden
// temporary file first. A stop request ends the write with Cancelled and
// leaves no output behind, files of earlier sheets included.
std::vector<std::filesystem::path> write_sheets(const std::filesystem::path& folder, std::vector<Sheet> sheets,
                                                std::string_view stem, SheetTarget target, std::stop_token stop = {});

// The last step of every conversion that ends in a spreadsheet: refuses an
// empty list (a PDF without table text), otherwise write_sheets.
std::vector<std::filesystem::path> write_sheet_outputs(std::vector<Sheet> sheets, const std::filesystem::path& folder,
                                                       std::string_view stem, SheetTarget target,
                                                       std::stop_token stop = {});

// One sheet's rows as CSV at the path (created or replaced): UTF-8 with a
// byte-order mark, commas, LF line ends, quotes only where needed.
void write_csv(const std::vector<Row>& rows, const std::filesystem::path& path, std::stop_token stop = {});

// The CSV bytes write_csv produces (without touching a file).
std::string csv_text(const std::vector<Row>& rows);

// The XLSX workbook at the path. Throws EngineError::Message with the writer's reason.
void write_xlsx(const std::vector<Sheet>& sheets, const std::filesystem::path& path, std::stop_token stop = {});

// Total cells of all rows, empty ones included.
std::uint64_t count_cells(const std::vector<Sheet>& sheets);

} // namespace ruvo
