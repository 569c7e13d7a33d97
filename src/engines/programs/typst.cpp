#include "engines/programs/typst.h"

#include <algorithm>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/programs/program_service.h"
#include "fs/outputs.h"
#include "platform/sandbox.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{
using namespace std::chrono_literals;
constexpr auto typst_time_limit = 600s;

// Copies the project's folders and regular files, never its links (a link may lead out
// of the project), to `staged`, leaving out the folder of staged runs should it lie
// inside the project (a copy would then hold itself). Throws EngineError::Io.
void stage_project(const fs::path& root, const fs::path& staged, const fs::path& runs)
{
    std::error_code error;
    fs::create_directories(staged, error);
    if (error) throw EngineError::io(error);
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error) break;
        if (it->path() == runs) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::path target = staged / it->path().lexically_relative(root);
        if (fs::is_directory(status)) {
            fs::create_directory(target, error);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(it->path(), target, error);
        }
        if (error) break;
    }
    // A missing root is for Typst to name in its own words.
    if (error && error != std::errc::no_such_file_or_directory) throw EngineError::io(error);
}

// Where a path of the project is staged: at the same place below the staged root, or in
// `elsewhere` under its own name when it lies outside the project.
fs::path staged_path(const fs::path& path, const fs::path& root, const fs::path& staged_root, const fs::path& elsewhere)
{
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative.native().starts_with("..")) return elsewhere / path.filename();
    return staged_root / relative;
}
// Whether the program folders hold the Typst service (an older or hand-made folder may
// hold the typst command alone).
bool service_installed()
{
    try {
        find_program(typst_service_program.command);
        return true;
    } catch (const EngineError&) {
        return false;
    }
}

// The typst command alone, in a sandbox of its own that sees its program folder and the
// project root (where the source, its pictures and the result lie).
void run_typst_alone(std::vector<std::string> args, std::stop_token stop)
{
    const fs::path root = args[args.size() - 3];
    const ChildCommand command = program_command("typst", std::move(args));
    SandboxView view;
    view.program_folder(command.program).writable(root);
    run_with_limit(sandboxed(command, view), "Typst", typst_time_limit, std::move(stop));
}
} // namespace

std::string typst_string(std::string_view text)
{
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '"';
    for (const char c : text) {
        switch (c) {
        case '\\':
            literal += "\\\\";
            break;
        case '"':
            literal += "\\\"";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            break;
        default:
            literal += c;
        }
    }
    literal += '"';
    return literal;
}

std::string sheets_to_typst(const std::vector<TypstTable>& tables)
{
    std::string source =
        "#set page(paper: \"a4\", flipped: true, margin: 1.2cm)\n"
        "#set text(size: 8pt, font: (\"Arial\", \"DejaVu Sans\", \"Noto Sans Ethiopic\", \"Abyssinica SIL\", "
        "\"Nyala\", \"Ebrima\"))\n";
    static const std::string empty_cell = "\"\", ";
    for (std::size_t index = 0; index < tables.size(); ++index) {
        const TypstTable& table = tables[index];
        if (index > 0) source += "#pagebreak()\n";
        if (tables.size() > 1) source += "#heading(level: 2, " + typst_string(table.name) + ")\n";
        std::size_t columns = 1;
        for (const auto& row : table.rows)
            columns = std::max(columns, row.size());
        source += "#table(columns: " + std::to_string(columns) + ", inset: 4pt, stroke: 0.4pt + gray,\n";
        for (const auto& row : table.rows) {
            for (std::size_t column = 0; column < columns; ++column) {
                if (column < row.size()) {
                    source += typst_string(row[column]);
                    source += ", ";
                } else {
                    source += empty_cell;
                }
            }
            source += '\n';
        }
        source += ")\n";
    }
    return source;
}

std::vector<std::string> typst_compile_args(const fs::path& source, const fs::path& result, const fs::path& root)
{
    return {"compile", "--root", path_arg(root), path_arg(source), path_arg(result)};
}

std::vector<std::string> pdfa_typst_args(const fs::path& source, const fs::path& result, const fs::path& root)
{
    std::vector<std::string> args = typst_compile_args(source, result, root);
    args.insert(args.begin() + 1, {"--pdf-standard", "a-2b"});
    return args;
}

void run_typst(const fs::path& work, const fs::path& source, const fs::path& result, std::stop_token stop)
{
    run_typst_args(typst_compile_args(source, result, work), std::move(stop));
}

void run_typst_args(std::vector<std::string> args, std::stop_token stop)
{
    // The last four arguments are "--root", the root, the source and the result.
    if (args.size() < 5 || args[args.size() - 4] != "--root")
        throw EngineError::message(program_failure_message("Typst", {"the compile command names no project root"}));
    fs::path root = fs::absolute(args[args.size() - 3]).lexically_normal();
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path(); // no trailing "/"
    const fs::path source = fs::absolute(args[args.size() - 2]).lexically_normal();
    const fs::path result = fs::absolute(args[args.size() - 1]).lexically_normal();

    if (!service_installed()) {
        run_typst_alone(std::move(args), std::move(stop));
        return;
    }

    // Typst sees a copy of its project root, where the source, its pictures and the
    // result lie, in the service's staging folder; no network, so no package is ever fetched.
    ProgramService& service = ProgramService::typst();
    const StagedRun staged(service);
    const fs::path staged_root = staged.path() / "root";
    stage_project(root, staged_root, staged.path().parent_path());
    const fs::path staged_result = staged_path(result, root, staged_root, staged.path() / "out");
    std::error_code error;
    fs::create_directories(staged_result.parent_path(), error);
    if (error) throw EngineError::io(error);
    args[args.size() - 3] = path_arg(staged_root);
    // A source outside the project is left where it is, for Typst to refuse.
    args[args.size() - 2] = path_arg(staged_path(source, root, staged_root, source.parent_path()));
    args[args.size() - 1] = path_arg(staged_result);

    service.run(args, typst_time_limit, std::move(stop), {{staged_root.native(), root.native()}});
    copy_onto(staged_result, result);
}

} // namespace ruvo
