#include "engines/programs/typst.h"

#include <algorithm>

#include "engines/programs/program_runner.h"
#include "platform/sandbox.h"

namespace ruvo
{
namespace fs = std::filesystem;

namespace
{
using namespace std::chrono_literals;
constexpr auto typst_time_limit = 600s;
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
    // Typst sees its program folder and its project root, where the source, its pictures
    // and the result lie; no network, so no package is ever fetched.
    const ChildCommand command = program_command("typst", std::move(args));
    const auto root = std::find(command.args.begin(), command.args.end(), "--root");
    SandboxView view;
    view.program_folder(command.program);
    if (root != command.args.end() && std::next(root) != command.args.end()) view.writable(*std::next(root));
    run_with_limit(sandboxed(command, view), "Typst", typst_time_limit, std::move(stop));
}

} // namespace ruvo
