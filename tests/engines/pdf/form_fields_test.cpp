/*
 * Builds small PDFs in a scratch folder, lists their form fields and compares the rows whole, so
 * that order, kind, value, options, first page and label are all checked together. The forms come
 * from a shared fixture, from one-word variants of it and from a hand-written file whose field has
 * widgets on two pages. qpdf serves as a second reader of the same forms. Further tests cover
 * refused files and the order of the path and engine checks. The last test turns ready-made rows
 * into JSON and opens no PDF.
 */
#include "engines/pdf/forms/form_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_session.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/pdf_form_fixture.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::error_text;
using testing::ScratchDir;

// The fixture with one object's text swapped for another of the same length, so the
// cross-reference offsets stay right.
std::string form_fixture_with(const std::string& from, const std::string& to)
{
    // The checks here are EXPECT and not ASSERT because gtest's ASSERT macros return without a
    // value, which a function returning a string cannot do.
    std::string pdf = testing::form_fixture_pdf();
    EXPECT_EQ(from.size(), to.size());
    const std::size_t at = pdf.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first occurrence changes, so `from` has to be specific enough to hit the intended
    // object first. The guard matters because replace() throws std::out_of_range when given npos.
    if (at != std::string::npos) pdf.replace(at, from.size(), to);
    return pdf;
}

// Three pages: text field "shared" has a widget on page 3 (listed first among its
// kids) and one on page 1; page 2 holds a push button and the text field "middle".
std::string shared_name_pdf()
{
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 /DA (/Helv 12 Tf 0 g) ";
    const auto page = [](const std::string& annots) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    };
    // Objects are numbered by their place in this list, starting at 1: the pages are 4 to 6, the
    // field "shared" is 7, its widgets are 8 and 9, and the font is 12. Inserting or moving an
    // entry means changing every "N 0 R" that points at a shifted object. The first kid, 8, has /P
    // 6, the third page, while 9 sits on page object 4, the first.
    return testing::assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
        "<< /Fields [7 0 R 10 0 R 11 0 R] /DR << /Font << /Helv 12 0 R >> >> /DA (/Helv 0 Tf 0 g) >>",
        page("9 0 R"),
        page("10 0 R 11 0 R"),
        page("8 0 R"),
        "<< /FT /Tx /T (shared) /V (first) /Kids [8 0 R 9 0 R] >>",
        "<< " + widget + "/Parent 7 0 R /P 6 0 R /Rect [72 600 300 630] >>",
        "<< " + widget + "/Parent 7 0 R /P 4 0 R /Rect [72 600 300 630] >>",
        "<< " + widget + "/P 5 0 R /FT /Btn /Ff 65536 /T (go) /Rect [72 500 150 530] >>",
        "<< " + widget + "/P 5 0 R /FT /Tx /T (middle) /V (m) /Rect [72 600 300 630] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    });
}

// `pages` pages of `per_page` text fields each, one widget per field, named f0, f1 and
// so on in page order.
class FormFieldListing : public ::testing::Test
{
  protected:
    void SetUp() override { testing::use_test_programs(); }
    // gtest builds a new fixture object for each test, so files written by one test are not shared
    // through this member with another.
    ScratchDir dir;
};

TEST_F(FormFieldListing, ListsEveryKindOfTheFixtureInWidgetOrder)
{
    const fs::path path = dir.write("form.pdf", testing::form_fixture_pdf());
    // Each row gives name, kind, value, options, first page and label. A check box carries its
    // state as the text "true" or "false", and a missing label is nullopt, not an empty string.
    const std::vector<FormField> expected = {
        {"name", "text", "Ada", {}, 1, "Full name"},
        {"agree", "checkbox", "false", {}, 1, std::nullopt},
        {"colour", "choice", "B", {"A", "B", "C"}, 1, std::nullopt},
        {"notes", "text", "<p>rich notes</p>", {}, 1, std::nullopt},
        {"size", "radio", "M", {"S", "M", "L"}, 2, "T-shirt size"},
    };
    EXPECT_EQ(list_form_fields(path), expected);
}

// Each widget state the listing reads by PDFium's own tests, not by fixed names.
TEST_F(FormFieldListing, ReadsStatesByTheEnginesTestsNotByFixedNames)
{
    // `field` is the index of the changed field in the fixture's listing, as in the test above: 1
    // is "agree", 2 "colour", 3 "notes" and 4 "size".
    struct Case {
        const char* what;
        std::string from, to;
        std::size_t field;
        std::optional<std::string> value;
    };
    // The padding spaces keep both texts equally long, as form_fixture_with requires: "/Ff
    // 33554432" and "/Ff 0" with seven spaces are 12 characters each. 33554432 is 1 << 25, the
    // rich-text flag that PDF numbers as bit 26 counting from 1; 67108864 is 1 << 26, the result
    // of counting from 0. The value Q is not among the options A, B and C, so no option counts as
    // chosen.
    const Case cases[] = {
        {"check box on under the on-state On", "/V /Off /AS /Off", "/V /On  /AS /On ", 1, "true"},
        {"text without the rich-text flag", "/Ff 33554432", "/Ff 0       ", 3, "plain notes"},
        {"rich-text flag counted from 0 is not rich text", "/Ff 33554432", "/Ff 67108864", 3, "plain notes"},
        {"no radio widget on", "/AS /M ", "/AS /Z ", 4, std::nullopt},
        {"no option chosen", "/V (B) ", "/V (Q) ", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const fs::path path = dir.write("variant.pdf", form_fixture_with(c.from, c.to));
        const std::vector<FormField> fields = list_form_fields(path);
        // This must stop the test when the count is wrong, since the next line indexes the vector
        // with values up to 4.
        ASSERT_EQ(fields.size(), 5U) << c.what;
        EXPECT_EQ(fields[c.field].value, c.value) << c.what;
    }
}

// The first kid of "shared" lies on page 3, so a listing that took the page from the first kid
// would give 3 here instead of 1. The push button "go" shares page 2 with "middle" and must leave
// no row.
TEST_F(FormFieldListing, MergesWidgetsOfOneNameAtTheirFirstPageAndSkipsButtons)
{
    const fs::path path = dir.write("shared.pdf", shared_name_pdf());
    const std::vector<FormField> expected = {
        {"shared", "text", "first", {}, 1, std::nullopt},
        {"middle", "text", "m", {}, 2, std::nullopt},
    };
    EXPECT_EQ(list_form_fields(path), expected);
}

// qpdf reads the same forms on its own: after it rewrites them (object streams, its
// own layout), every field it sees is listed once, with its kind and first page.
TEST_F(FormFieldListing, AgreesWithQpdfOnNamesKindsAndPages)
{
    // Only the first entry spells out std::pair; the element type is deduced from it, and the
    // second pair of braces converts to that type.
    for (const auto& [name, pdf] :
         {std::pair{"form.pdf", testing::form_fixture_pdf()}, {"shared.pdf", shared_name_pdf()}}) {
        const fs::path original = dir.write(name, pdf);
        const fs::path rewritten = dir.path() / ("qpdf-" + std::string(name));
        testing::run_qpdf({"--object-streams=generate", original.string(), rewritten.string()});
        const ChildResult qpdf =
            run_child({"/usr/bin/qpdf", {"--json=2", "--json-key=acroform", rewritten.string()}}, {});
        // Checked before parsing, because json::parse throws on output that is not complete JSON
        // and would hide the exit code.
        ASSERT_EQ(qpdf.exit_code, 0) << name;
        std::vector<std::tuple<std::string, std::string, int>> seen;
        const nlohmann::json report = nlohmann::json::parse(qpdf.stdout_bytes);
        for (const auto& field : report.at("acroform").at("fields")) {
            // A field that is none of the four kinds, such as the push button in shared.pdf, gets
            // an empty kind and is left out below, just as the listing skips it.
            const std::string kind = field.at("ischeckbox").get<bool>()      ? "checkbox"
                                     : field.at("isradiobutton").get<bool>() ? "radio"
                                     : field.at("ischoice").get<bool>()      ? "choice"
                                     : field.at("istext").get<bool>()        ? "text"
                                                                             : "";
            const std::string full = field.at("fullname");
            // A field with several widgets can turn up more than once in the report. Only its
            // first row is kept, so the page compared is the one qpdf gives first for that name.
            const bool known = std::ranges::any_of(seen, [&](const auto& row) { return std::get<0>(row) == full; });
            if (!kind.empty() && !known) seen.emplace_back(full, kind, field.at("pageposfrom1").get<int>());
        }
        std::vector<std::tuple<std::string, std::string, int>> listed;
        for (const FormField& field : list_form_fields(rewritten))
            listed.emplace_back(field.name, field.kind, field.page);
        // Sorting takes order out of the comparison, which the tests above cover. A field listed
        // twice still fails, because `seen` holds each name once.
        std::ranges::sort(seen);
        std::ranges::sort(listed);
        EXPECT_EQ(listed, seen) << name;
    }
}

// A form of any size lists whole: twenty thousand fields over four pages, each field in
// order on its page.
TEST_F(FormFieldListing, AFormOfTwentyThousandFieldsListsEveryField)
{
    const fs::path path = dir.write("many.pdf", testing::many_fields_pdf(4, 5'000));
    const std::vector<FormField> fields = list_form_fields(path);
    ASSERT_EQ(fields.size(), 20'000U);
    // These are the ends of the listing and both sides of the first page break: 4'999 / 5'000 + 1
    // gives page 1, 5'000 gives page 2, and 19'999 gives page 4.
    for (const std::size_t at : {0UZ, 4'999UZ, 5'000UZ, 19'999UZ}) {
        EXPECT_EQ(fields[at].name, "f" + std::to_string(at));
        EXPECT_EQ(fields[at].page, static_cast<int>(at / 5'000 + 1)) << at;
    }
}

// Having no form is an ordinary result, an empty list, and not an error.
TEST_F(FormFieldListing, APdfWithoutAFormListsNothing)
{
    const fs::path path = dir.write("plain.pdf", testing::make_pdf(testing::letter_pages(2)));
    EXPECT_TRUE(list_form_fields(path).empty());
}

TEST_F(FormFieldListing, AnswersThePasswordTextOnlyWhenOpeningNeedsOne)
{
    const fs::path plain = dir.write("form.pdf", testing::form_fixture_pdf());
    const fs::path locked = dir.path() / "locked.pdf";
    // qpdf takes the user password, the owner password and the key length in that order. A user
    // password that is not empty is what makes opening need one.
    testing::run_qpdf({"--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()});
    EXPECT_EQ(error_text([&] { list_form_fields(locked); }),
              "Unsupported or damaged file: this PDF is password-protected; unlock it first");

    // Only an owner password: the form opens and lists as usual.
    const fs::path restricted = dir.path() / "restricted.pdf";
    // With an empty user password a reader can open the file without asking, so the encryption
    // alone must not cause the password message.
    testing::run_qpdf({"--encrypt", "", "owner", "256", "--", plain.string(), restricted.string()});
    EXPECT_EQ(list_form_fields(restricted), list_form_fields(plain));
}

TEST_F(FormFieldListing, ADamagedFileIsRefused)
{
    // The text starts with a valid PDF header, so a look at the first bytes would not be enough to
    // refuse it.
    const fs::path path = dir.write("broken.pdf", "%PDF-1.7\nnot a pdf at all");
    EXPECT_TRUE(error_text([&] { list_form_fields(path); }).starts_with("Unsupported or damaged file: "));
}

// With the engine busy and the caller already cancelled, reaching for PDFium would
// answer Cancelled: the path errors prove the path is checked first.
TEST_F(FormFieldListing, ChecksThePathBeforeTakingTheEngine)
{
    std::stop_source cancelled;
    cancelled.request_stop();
    pdfium::pdfium_lock().lock({});
    // Both messages are collected while the test holds the engine. The token is already stopped,
    // so a call that reached for the engine too early would come back with another message instead
    // of waiting for a lock held by this same thread.
    const std::string folder = error_text([&] { list_form_fields(dir.path(), cancelled.get_token()); });
    const fs::path missing = dir.path() / "missing.pdf";
    const std::string absent = error_text([&] { list_form_fields(missing, cancelled.get_token()); });
    // Released before the comparisons, so the engine is free for later tests whatever they find.
    pdfium::pdfium_lock().unlock();
    EXPECT_EQ(folder, "Not a file: " + dir.path().string());
    EXPECT_EQ(absent, "File not found: " + missing.string());
}

// Comparing the dumped text also pins the key order. The plain nlohmann::json type sorts keys by
// name, which would put "kind" before "name", so the order here depends on a type that keeps
// insertion order.
TEST(FormFieldsJson, WritesTheKeysInOrderWithNullForNoValue)
{
    const std::vector<FormField> fields = {{"size", "radio", std::nullopt, {"S", "M"}, 2, std::nullopt},
                                           {"name", "text", "Ada \"A\"", {}, 1, "Full name"}};
    EXPECT_EQ(form_fields_json(fields).dump(),
              R"([{"name":"size","kind":"radio","value":null,"options":["S","M"],"page":2,"label":null},)"
              R"({"name":"name","kind":"text","value":"Ada \"A\"","options":[],"page":1,"label":"Full name"}])");
    // A default-constructed json value dumps as "null", so the empty list needs to be made an
    // array explicitly.
    EXPECT_EQ(form_fields_json({}).dump(), "[]");
}

} // namespace
} // namespace ruvo
