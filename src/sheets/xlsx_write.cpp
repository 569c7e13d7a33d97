// XLSX output through libxlsxwriter, in its constant-memory mode: rows go to
// the file as they are written, since they are written strictly in order.

#include <xlsxwriter.h>

#include <algorithm>
#include <utility>

#include "core/error.h"
#include "sheets/write.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// The size of an Excel worksheet. write_sheet cuts rows and columns at these limits, so cells
// beyond them are not written.
constexpr std::size_t kMaxRows = 1'048'576;
constexpr std::size_t kMaxColumns = 16'384;

EngineError excel_error(const std::string& reason)
{
    return EngineError::message("could not write the Excel file: " + reason);
}

// Turns a library status into an exception, which lets WorkbookGuard clean up on the way out.
void check(lxw_error status)
{
    if (status != LXW_NO_ERROR) throw excel_error(lxw_strerror(status));
}

// Frees a workbook that an error left unsaved, without writing it.
struct WorkbookGuard {
    // Owned while not null. Setting it to null hands the workbook over and makes the destructor do
    // nothing.
    lxw_workbook* workbook;
    ~WorkbookGuard()
    {
        if (workbook != nullptr) lxw_workbook_free(workbook);
    }
};

// Rows must be visited in ascending order, because constant-memory mode cannot go back to one
// already passed. Column widths are tracked on the way and set at the end, when the longest value
// of each column is known.
void write_sheet(lxw_worksheet* worksheet, const Sheet& sheet, const std::stop_token& stop)
{
    std::vector<std::size_t> lengths;
    const std::size_t rows = std::min(sheet.rows.size(), kMaxRows);
    for (std::size_t r = 0; r < rows; ++r) {
        // Polls at rows 0, 4096, 8192 and so on, so that even an empty check is not paid for on
        // every row.
        if (r % 4096 == 0 && stop.stop_requested()) throw EngineError::cancelled();
        const Row& row = sheet.rows[r];
        const std::size_t columns = std::min(row.size(), kMaxColumns);
        // Only ever grows, up to the widest row so far, since rows may differ in length.
        if (lengths.size() < columns) lengths.resize(columns, 0);
        const auto at_row = static_cast<lxw_row_t>(r);
        for (std::size_t c = 0; c < columns; ++c) {
            const Cell& cell = row[c];
            if (cell.is_empty()) continue; // recorded with length 0 by the resize above
            const auto at_column = static_cast<lxw_col_t>(c);
            switch (cell.kind()) {
            case Cell::Kind::Empty:
                break;
            case Cell::Kind::Number:
                check(worksheet_write_number(worksheet, at_row, at_column, cell.as_number(), nullptr));
                break;
            case Cell::Kind::Bool:
                check(worksheet_write_boolean(worksheet, at_row, at_column, cell.as_bool(), nullptr));
                break;
            case Cell::Kind::Text:
                check(worksheet_write_string(worksheet, at_row, at_column, cell.as_text().data(), nullptr));
                break;
            }
            // Counts characters, not bytes, so accented text does not widen a column too much.
            // Other kinds are measured by their text form.
            lengths[c] = std::max(lengths[c], cell.kind() == Cell::Kind::Text ? utf8_char_count(cell.as_text())
                                                                              : utf8_char_count(cell_text(cell)));
        }
    }
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        // Two characters of padding, kept between 6 and 60: a length of 2 gives 6, 10 gives 12 and
        // 100 gives 60.
        const double width = static_cast<double>(std::max<std::size_t>(6, std::min<std::size_t>(60, lengths[c] + 2)));
        const auto column = static_cast<lxw_col_t>(c);
        check(worksheet_set_column(worksheet, column, column, width, nullptr));
    }
}

} // namespace

void write_xlsx(const std::vector<Sheet>& sheets, const std::filesystem::path& path, std::stop_token stop)
{
    lxw_workbook_options options{};
    // The mode is fixed when the workbook is created, so it has to be set before that call.
    options.constant_memory = LXW_TRUE;
    WorkbookGuard guard{workbook_new_opt(path.c_str(), &options)};
    if (guard.workbook == nullptr) throw excel_error("the workbook could not be created");

    const std::vector<std::string> names = sheet_names(sheets);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Validated separately because adding a sheet reports failure only as null, without the
        // reason.
        if (const lxw_error status = workbook_validate_sheet_name(guard.workbook, names[i].c_str());
            status != LXW_NO_ERROR) {
            throw excel_error("the sheet name '" + names[i] + "' is refused: " + lxw_strerror(status));
        }
        lxw_worksheet* worksheet = workbook_add_worksheet(guard.workbook, names[i].c_str());
        if (worksheet == nullptr) throw excel_error("the sheet '" + names[i] + "' could not be added");
        write_sheet(worksheet, sheets[i], stop);
    }
    // workbook_close frees the workbook even when it fails, so the guard must let go first or it
    // would be freed twice.
    lxw_workbook* workbook = std::exchange(guard.workbook, nullptr);
    // Closing is what completes the file, so a write error may only show up here.
    check(workbook_close(workbook));
}

} // namespace ruvo
