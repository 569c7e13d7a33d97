#pragma once
// Typst, the typesetter that makes PDFs when LibreOffice is not used.

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engines/programs/typst_table_input.h"

namespace ruvo
{

// The text as a Typst string literal, quotes included.
std::string typst_string(std::string_view text);

// A Typst source that sets the tables on landscape A4 pages, each table from a new page
// and under its name as a heading when there is more than one.
std::string sheets_to_typst(const std::vector<TypstTable>& tables);

// "compile", "--root", root, source, result. PDF/A callers use pdfa_typst_args.
std::vector<std::string> typst_compile_args(const std::filesystem::path& source, const std::filesystem::path& result,
                                            const std::filesystem::path& root);

// The compile arguments with "--pdf-standard" "a-2b" after "compile", so that Typst
// writes a PDF/A-2b file.
std::vector<std::string> pdfa_typst_args(const std::filesystem::path& source, const std::filesystem::path& result,
                                         const std::filesystem::path& root);

// Compiles the source (which lies in the work folder, Typst's root) to a PDF at the
// result path. Fails with the runner's errors (missing engine, "Typst failed: ...",
// the time limit, Cancelled).
void run_typst(const std::filesystem::path& work, const std::filesystem::path& source,
               const std::filesystem::path& result, std::stop_token stop);
// Runs Typst with these arguments, with the same errors and time limit as run_typst.
void run_typst_args(std::vector<std::string> args, std::stop_token stop);

} // namespace ruvo
