/*
 * Pins down how the options of a document job are read from JSON and how a configured soffice path
 * is judged, along with the tables that tie formats to file extensions and pandoc names. The path
 * is judged in two stages: parse_doc_options looks at its text alone, and check_configured_soffice
 * later looks at what is on disk. Refusals are compared as whole messages, so a change of wording,
 * or of the order in which formats are listed, fails here. Tests that need files build them in a
 * ScratchDir of their own.
 */
#include "engines/docs/doc_options.h"
#include "engines/programs/pandoc.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/docs/doc_test_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::error_text;
using testing::ScratchDir;
using testing::write_script;

std::string parse_error(const json& options)
{
    return error_text([&] { parse_doc_options(options); });
}

TEST(ParseDocOptions, ReadsTheFormatAndIgnoresOtherKeys)
{
    // A null path counts as no path, and the unknown key `theme` is passed over whatever its type.
    const DocOptions options = parse_doc_options({{"format", "pdf"}, {"libreofficePath", nullptr}, {"theme", 1}});
    EXPECT_EQ(options.format, DocFormat::pdf);
    EXPECT_FALSE(options.libreoffice_path);
    // Each format must be accepted under its own extension, so the parser and the extension table
    // cannot drift apart.
    for (DocFormat format : all_doc_formats) {
        EXPECT_EQ(parse_doc_options({{"format", doc_format_extension(format)}}).format, format);
    }
}

TEST(ParseDocOptions, RefusesBadOptionsWithTheReadersWords)
{
    const std::string names =
        "expected one of `docx`, `odt`, `md`, `html`, `epub`, `rtf`, `txt`, `pdf`, `xlsx`, `ods`, `csv`";
    // Format names are matched by exact case, so `PDF` is refused although `pdf` is accepted. A
    // bare 3 or "pdf" fails earlier, because the options must be an object.
    const struct {
        json options;
        std::string error;
    } cases[] = {
        {json::object(), "Invalid options: missing field `format`"},
        {{{"format", "PDF"}}, "Invalid options: unknown variant `PDF`, " + names},
        {{{"format", "doc"}}, "Invalid options: unknown variant `doc`, " + names},
        {{{"format", 3}}, "Invalid options: invalid type: integer `3`, expected enum DocFormat"},
        {3, "Invalid options: invalid type: integer `3`, expected struct DocOptions"},
        {"pdf", "Invalid options: invalid type: string \"pdf\", expected struct DocOptions"},
        {{{"format", "pdf"}, {"libreofficePath", true}},
         "Invalid options: invalid type: boolean `true`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_error(c.options), c.error) << c.options.dump();
}

// The options name soffice by a full path; whether it is still installed is left to the
// job, which runs it only on some routes.
TEST(ParseDocOptions, TheLibreOfficePathMustBeAFullPathToSoffice)
{
    ScratchDir dir;
    // Upper case and a `.BIN` ending still count as soffice.
    const auto soffice = write_script(dir / "lo" / "program" / "SOFFICE.BIN", "exit 0");
    const auto other = write_script(dir / "libreoffice", "exit 0");

    // The second path is never created, which shows that parsing does not ask whether the file
    // exists.
    for (const auto& path : {soffice, dir / "removed" / "soffice"}) {
        const auto options = parse_doc_options({{"format", "pdf"}, {"libreofficePath", path.native()}});
        EXPECT_EQ(options.libreoffice_path, path);
    }

    const std::string not_soffice = "Invalid options: the LibreOffice path must point to soffice";
    // The name is judged before the place: the empty path is not a full path either, yet it gets
    // the soffice message, and only `lo/program/soffice`, whose name is right, reaches the full
    // path message. `libreoffice` is refused by name though the script exists.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"", not_soffice},
        {other.native(), not_soffice},
        {(dir / "soffice.exe.lnk").native(), not_soffice},
        {"/opt/lo/.soffice", not_soffice},
        {"lo/program/soffice", "Invalid options: the LibreOffice path must be a full path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error({{"format", "pdf"}, {"libreofficePath", c.path}}), c.error) << c.path;
    }
}

TEST(CheckConfiguredSoffice, PassesAnInstalledOrRemovedSofficeAndRefusesAnythingElse)
{
    ScratchDir dir;
    const auto soffice = write_script(dir / "lo" / "program" / "soffice", "exit 0");
    const auto other = write_script(dir / "libreoffice", "exit 0");
    std::filesystem::create_symlink(other, dir / "soffice"); // named soffice, but runs something else
    dir.write("plain/soffice", "not a program");
    std::filesystem::create_directories(dir / "folder" / "soffice");

    const std::string not_installed = "Invalid options: the LibreOffice path must name an installed soffice program";
    // An empty error means the check passed. A path with nothing at it passes like no path at all,
    // while something present under the right name must be a program that really is soffice.
    const struct {
        std::optional<std::filesystem::path> path;
        std::string error;
    } cases[] = {
        {std::nullopt, ""},
        {soffice, ""},
        {dir / "removed" / "soffice", ""},
        {dir / "plain" / "soffice", not_installed},
        {dir / "folder" / "soffice", not_installed},
        {dir / "soffice", not_installed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_text([&] { check_configured_soffice(c.path); }), c.error) << c.path.value_or("none");
    }
}

TEST(DocFormatTables, ExtensionsWritersAndReaders)
{
    // For md and txt the pandoc name differs from the extension; docx and html are the same in
    // both.
    EXPECT_EQ(doc_format_extension(DocFormat::md), "md");
    EXPECT_EQ(pandoc_writer(DocFormat::md), "markdown");
    EXPECT_EQ(doc_format_extension(DocFormat::txt), "txt");
    EXPECT_EQ(pandoc_writer(DocFormat::txt), "plain");
    EXPECT_EQ(pandoc_writer(DocFormat::docx), "docx");
    EXPECT_EQ(pandoc_writer(DocFormat::html), "html");

    // Reading is not the mirror of writing: txt is written as `plain` but read as `markdown`.
    // Extensions are matched in lower case only, so `MD` finds no reader.
    const std::pair<std::string, std::optional<std::string_view>> readers[] = {
        {"md", "markdown"}, {"markdown", "markdown"}, {"txt", "markdown"},    {"docx", "docx"},
        {"odt", "odt"},     {"html", "html"},         {"htm", "html"},        {"epub", "epub"},
        {"rtf", "rtf"},     {"doc", std::nullopt},    {"pptx", std::nullopt}, {"xlsb", std::nullopt},
        {"", std::nullopt}, {"MD", std::nullopt},
    };
    for (const auto& [extension, reader] : readers)
        EXPECT_EQ(pandoc_reader(extension), reader) << extension;
}

} // namespace
} // namespace ruvo
