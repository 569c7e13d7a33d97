/*
 * Runs check_office_input on packages built in memory, on saved fixture files and on a missing
 * path, and compares the resulting error text with the refusal expected, where an empty string
 * means the file was accepted. The check takes a path and a kind, so the bytes of a table row are
 * first written to, or copied into, a scratch folder under a name with the extension of that kind.
 * The ZIP inputs are minimal: one entry that declares the type and one tiny content part.
 */
#include "engines/docs/office_input.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sheets/zip_package.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;

// The fixed seed gives the same bytes on each run, so a case that fails can be repeated.
std::string random_bytes(std::size_t size)
{
    std::mt19937 generator(53);
    // The distribution works on int because the standard does not define it for character types;
    // the result is narrowed to char below.
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

// Entries are written in the order given. The last argument of add is false for the mimetype entry
// alone, which an OpenDocument package keeps uncompressed.
std::string package(const std::vector<std::pair<const char*, std::string>>& parts)
{
    sheets::ZipBuilder zip([](std::string_view reason) { return EngineError::message(std::string(reason)); });
    // The name is wrapped in a string_view so that the text is compared; comparing the bare
    // pointer with the literal would compare addresses.
    for (const auto& [name, bytes] : parts)
        zip.add(name, bytes, std::string_view(name) != "mimetype");
    return zip.finish();
}

// The main type is the middle of the content type: "spreadsheetml.sheet" ends up followed by
// ".main+xml". The part name has a leading slash in the type list but none as a ZIP entry.
std::string office_package(std::string_view main_type, const char* main_part)
{
    return package(
        {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types><Override PartName=\"/" + std::string(main_part) +
                                     "\" ContentType=\"application/vnd.openxmlformats-officedocument." +
                                     std::string(main_type) + ".main+xml\"/></Types>"},
         {main_part, "<document/>"}});
}

// The mimetype entry has to stay first in this list, since OpenDocument expects it at the start of
// the package.
std::string open_document(const std::string& media_type)
{
    return package({{"mimetype", media_type}, {"content.xml", "<office:document-content/>"}});
}

const std::string not_word = "Unsupported or damaged file: not a Word document";
const std::string not_excel = "Unsupported or damaged file: not an Excel workbook";
const std::string not_powerpoint = "Unsupported or damaged file: not a PowerPoint presentation";

TEST(CheckOfficeInput, EachKindMustHoldTheContainerOfItsKind)
{
    const testing::ScratchDir dir;
    const std::string noise = random_bytes(4000);
    const std::string word = office_package("wordprocessingml.document", "word/document.xml");
    const std::string excel = office_package("spreadsheetml.sheet", "xl/workbook.xml");
    const std::string slides = office_package("presentationml.presentation", "ppt/presentation.xml");
    // The 8 signature bytes and 504 zeros make 512 bytes, the size of a compound file's header.
    // Nothing follows it, so the cases that accept it show that the start of the file is enough.
    const std::string compound = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + std::string(504, '\0');
    // A right container with the wrong content is refused too: the workbook package is a sound
    // ZIP, yet it fails as docx because its main part has another type. The same noise that the
    // office kinds refuse is accepted as txt, html and csv, so the kind alone decides there.
    const struct {
        std::string kind;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"docx", noise, not_word},
        {"docx", word, ""},
        {"docx", excel, not_word},
        {"docx", compound, ""}, // a password-protected document: LibreOffice tells the cause
        {"docx", "PK\x03\x04 cut short", not_word},
        {"doc", noise, not_word},
        {"doc", compound, ""},
        {"doc", "{\\rtf1\\ansi Saved as .doc}", ""},
        {"doc", "<html><body>Saved from a web page</body></html>", ""},
        {"xlsx", noise, not_excel},
        {"xlsx", excel, ""},
        {"xlsm", slides, not_excel},
        {"xls", noise, not_excel},
        {"xls", compound, ""},
        {"xls", "name\tamount\nrent\t500\n", ""}, // a web site's table export
        {"xls", "<table><tr><td>1</td></tr></table>", ""},
        {"pptx", noise, not_powerpoint},
        {"pptx", slides, ""},
        {"ppt", noise, not_powerpoint},
        {"ppt", compound, ""},
        {"odt", noise, "Unsupported or damaged file: not an OpenDocument text"},
        {"odt", open_document("application/vnd.oasis.opendocument.text"), ""},
        {"odt", open_document("application/vnd.oasis.opendocument.text-template"), ""},
        {"odt", open_document("application/vnd.oasis.opendocument.spreadsheet"),
         "Unsupported or damaged file: not an OpenDocument text"},
        {"ods", open_document("application/vnd.oasis.opendocument.spreadsheet"), ""},
        {"odp", word, "Unsupported or damaged file: not an OpenDocument presentation"},
        {"rtf", noise, "Unsupported or damaged file: not an RTF document"},
        {"rtf", "\xef\xbb\xbf {\\rtf1 text}", ""},
        // Kinds without a container of their own are read as text, whatever they hold.
        {"txt", noise, ""},
        {"html", noise, ""},
        {"csv", noise, ""},
    };
    for (const auto& c : cases) {
        // Cases of one kind share one file name, so each write has to replace the bytes of the
        // case before.
        const fs::path file = dir.write("input." + c.kind, c.bytes);
        EXPECT_EQ(error_text([&] { check_office_input(file, c.kind); }), c.error)
            << c.kind << " " << c.bytes.substr(0, 40);
    }
}

// Documents LibreOffice saved (see make_office_fixtures.sh), each under its own kind and
// under the name of another kind (not one a compound file stands for: a protected package).
TEST(CheckOfficeInput, TakesWhatLibreOfficeSavesAndRefusesItUnderAnotherKindsName)
{
    const fs::path fixtures = fs::path(RUVO_TEST_FIXTURES_DIR) / "office";
    const testing::ScratchDir dir;
    // For example, letter.doc is tried as odt and not as docx, because a docx may be a compound
    // file and would be accepted.
    const struct {
        const char* file;
        const char* other_kind;
        std::string refusal;
    } cases[] = {
        {"letter.docx", "xlsx", not_excel},
        {"letter.doc", "odt", "Unsupported or damaged file: not an OpenDocument text"},
        {"letter.odt", "ods", "Unsupported or damaged file: not an OpenDocument spreadsheet"},
        {"letter.rtf", "docx", not_word},
        {"table.xlsx", "docx", not_word},
        {"table.xls", "ods", "Unsupported or damaged file: not an OpenDocument spreadsheet"},
        {"table.ods", "odp", "Unsupported or damaged file: not an OpenDocument presentation"},
        {"slides.pptx", "docx", not_word},
        {"slides.ppt", "rtf", "Unsupported or damaged file: not an RTF document"},
        {"slides.odp", "odt", "Unsupported or damaged file: not an OpenDocument text"},
    };
    for (const auto& c : cases) {
        const fs::path file = fixtures / c.file;
        // The extension comes with its dot, so ".docx" becomes the kind "docx".
        const std::string kind = file.extension().native().substr(1);
        EXPECT_EQ(error_text([&] { check_office_input(file, kind); }), "") << c.file;
        // Only the name changes: letter.docx is copied byte for byte to letter.xlsx, so a refusal
        // must come from the content. The copy goes to the scratch folder and leaves the fixtures
        // as they are.
        const fs::path renamed = dir / (file.stem().native() + "." + c.other_kind);
        fs::copy_file(file, renamed, fs::copy_options::overwrite_existing);
        EXPECT_EQ(error_text([&] { check_office_input(renamed, c.other_kind); }), c.refusal) << c.file;
    }
}

TEST(CheckOfficeInput, TakesRealWorkbooksAndReportsAnUnreadableFileAsSuch)
{
    const fs::path fixtures = fs::path(RUVO_TEST_FIXTURES_DIR) / "sheets";
    EXPECT_EQ(error_text([&] { check_office_input(fixtures / "excel95_latin.xls", "xls"); }), "");
    // A file that cannot be opened must give the system's reason, not the message for a damaged
    // file. The test searches for that reason, so the words around it are free to change.
    const std::string missing = error_text([] { check_office_input("/nonexistent/report.docx", "docx"); });
    EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
}

} // namespace
} // namespace ruvo
