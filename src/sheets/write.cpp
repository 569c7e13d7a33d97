// Choosing the writer, the cell limit, temporary files and final names.

#include "sheets/write.h"

#include <cerrno>
#include <system_error>

#include "core/error.h"
#include "fs/outputs.h"
#include "sheets/ods_write.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

// Turns a list of sheets into finished files. write_sheet_outputs refuses an empty list and passes
// the rest to write_sheets, which picks a writer by target and sends each file through write_one.
// There the writer fills a temporary file, which gets its final name only after a last look at the
// stop request, so an interrupted write does not appear under an output name. CSV with several
// sheets repeats this per sheet and has to undo its finished files when the job is cancelled.
void throw_if_stopped(const std::stop_token& stop)
{
    if (stop.stop_requested()) throw EngineError::cancelled();
}

// Has to run before the writer starts, because the limit is there to bound what the writer builds
// in memory. Exactly 5,000,000 cells pass and 5,000,001 are refused; padding cells count too.
void check_cell_limit(const std::vector<Sheet>& sheets)
{
    const std::uint64_t count = count_cells(sheets);
    if (count > kMaxWrittenCells) {
        throw EngineError::unsupported("this spreadsheet is too big (" + std::to_string(count) + " cells; up to " +
                                       std::to_string(kMaxWrittenCells) + ")");
    }
}

// Writes one file through its temporary name and moves it to a free final name.
template <typename WriteFn>
fs::path write_one(const fs::path& folder, std::string_view stem, std::string_view ext, const std::stop_token& stop,
                   WriteFn&& write)
{
    if (stem.find('\0') != std::string_view::npos) throw EngineError::io(EINVAL); // would cut the file name short
    TempFile temp = new_temp_output(folder);
    write(temp.path());
    // write_ods takes no stop token, so for ODS this is the only point where a stop made during
    // the write is noticed before the file gets its final name.
    throw_if_stopped(stop);
    return persist_unique_name(std::move(temp), folder, stem, ext);
}

// One file per sheet, named "{stem} - {sheet name}.csv".
std::vector<fs::path> write_csv_per_sheet(const fs::path& folder, const std::vector<Sheet>& sheets,
                                          std::string_view stem, const std::stop_token& stop)
{
    // Names are looked up by sheet index, so this list must stay parallel to the sheets.
    const std::vector<std::string> names = sheet_names(sheets);
    std::vector<fs::path> written;
    try {
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::string file_stem = std::string(stem) + " - " + names[i];
            written.push_back(write_one(folder, file_stem, "csv", stop,
                                        [&](const fs::path& path) { write_csv(sheets[i].rows, path, stop); }));
        }
    } catch (const EngineError& error) {
        // A failure keeps the sheets already written; a cancelled job leaves nothing.
        if (error.kind() == EngineError::Kind::Cancelled) {
            for (const fs::path& path : written) {
                // The error code overload keeps a failed removal from throwing, so the caller
                // still receives the cancellation.
                std::error_code ignored;
                fs::remove(path, ignored);
            }
        }
        throw;
    }
    return written;
}

} // namespace

std::uint64_t count_cells(const std::vector<Sheet>& sheets)
{
    std::uint64_t count = 0;
    for (const Sheet& sheet : sheets) {
        for (const Row& row : sheet.rows)
            count += row.size();
    }
    return count;
}

std::vector<fs::path> write_sheets(const fs::path& folder, std::vector<Sheet> sheets, std::string_view stem,
                                   SheetTarget target, std::stop_token stop)
{
    throw_if_stopped(stop);
    switch (target) {
    case SheetTarget::Ods:
        check_cell_limit(sheets);
        return {write_one(folder, stem, "ods", stop, [&](const fs::path& path) { write_ods(sheets, path); })};
    case SheetTarget::Xlsx:
        check_cell_limit(sheets);
        return {write_one(folder, stem, "xlsx", stop, [&](const fs::path& path) { write_xlsx(sheets, path, stop); })};
    case SheetTarget::Csv:
        // A single sheet gets the plain stem, such as report, while two sheets get stems that
        // begin with "report - ". An empty list falls through to the loop below and yields no
        // paths.
        if (sheets.size() == 1) {
            return {write_one(folder, stem, "csv", stop,
                              [&](const fs::path& path) { write_csv(sheets.front().rows, path, stop); })};
        }
        return write_csv_per_sheet(folder, sheets, stem, stop);
    }
    throw EngineError::message("unknown spreadsheet format");
}

std::vector<fs::path> write_sheet_outputs(std::vector<Sheet> sheets, const fs::path& folder, std::string_view stem,
                                          SheetTarget target, std::stop_token stop)
{
    if (sheets.empty()) {
        throw EngineError::unsupported(
            "no table text was found (a scanned PDF needs OCR first: PDF Toolkit → Make searchable)");
    }
    try {
        return write_sheets(folder, std::move(sheets), stem, target, std::move(stop));
    } catch (const EngineError&) {
        // Passed on unchanged, so that the error's kind, Cancelled above all, still reaches the
        // caller.
        throw;
    } catch (const std::exception& failure) {
        // Anything else (memory, the standard library) is still one error text for the job.
        throw EngineError::message(failure.what());
    }
}

std::optional<SheetTarget> sheet_target_for(DocFormat format)
{
    switch (format) {
    case DocFormat::xlsx:
        return SheetTarget::Xlsx;
    case DocFormat::ods:
        return SheetTarget::Ods;
    case DocFormat::csv:
        return SheetTarget::Csv;
    default:
        return std::nullopt;
    }
}

} // namespace ruvo
