// The fill operation end to end with the real PDFium, judged by qpdf and poppler.
#include "engines/pdf/forms/fill_pdf.h"

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/fill_support.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/pdf_form_fixture.h"
#include "support/picture_tools.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;
using testing::checked_tool;
using testing::field_object;
using testing::ScopedEnv;
using testing::ScratchDir;

// The check box "agree" of the form fixture, in pixels at 72 dpi from the top-left corner.
constexpr int kBoxLeft = 72, kBoxTop = 792 - 618, kBoxRight = 90, kBoxBottom = 792 - 600;

// Gives each test a fresh copy of the form and runs the fill operation through run_pdf_job, the
// way a real job goes. Tests call run when a file should come out and failure when an error
// should. Results are then read back with other programs, so a mistake shared by writing and
// reading would not go unseen.
class FillPdf : public testing::PdfJobFolders
{
  protected:
    void SetUp() override
    {
        PdfJobFolders::SetUp();
        testing::use_test_programs();
        form = in.write("form.pdf", testing::form_fixture_pdf());
    }

    // Expects exactly one output file. The expectation does not stop the test, so an empty list
    // returns an empty path instead of reading an element that is not there.
    fs::path run(const json& spec, const fs::path& pdf)
    {
        const auto written = run_pdf_job({pdf}, out.path(), {{"op", "fill"}, {"spec", spec}}, {}, {});
        EXPECT_EQ(written.size(), 1U);
        return written.empty() ? fs::path() : written[0];
    }
    fs::path run(const json& spec) { return run(spec, form); }
    // Returns the message of the EngineError, or an empty string when the job succeeds, which then
    // fails the comparison with the expected message. An exception of another type is not caught
    // and fails the test by itself.
    std::string failure(const json& spec, const fs::path& pdf)
    {
        try {
            run_pdf_job({pdf}, out.path(), {{"op", "fill"}, {"spec", spec}}, {}, {});
        } catch (const EngineError& error) {
            return error.what();
        }
        return "";
    }
    std::string failure(const json& spec) { return failure(spec, form); }
    void use_fonts_folder(bool with_font)
    {
        // Copying fails if the font is already there, so a test can ask for the font only once.
        if (with_font)
            fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", fonts / "arial.ttf");
        // Ends the old setting before the new one begins. Assigning alone would build the new one
        // first and destroy the old one after it, so the old one's clean-up would run last.
        fonts_env.reset();
        fonts_env = std::make_unique<ScopedEnv>("RUVO_FONTS_DIR", fonts.path().string());
    }
    ScratchDir fonts;
    ScratchDir renders;
    // Declared after fonts, so it is destroyed first and the variable stops naming the folder
    // before the folder object goes.
    std::unique_ptr<ScopedEnv> fonts_env;
    fs::path form;
};

TEST_F(FillPdf, ValuesLandOnTheirFieldsWithAppearancesViewersShow)
{
    // The box is empty at the start, so the dark pixels counted further down can only come from
    // filling it in. At 72 dpi a pixel is one point, and subtracting from the page height of 792
    // turns PDF's upward y into rows from the top.
    EXPECT_EQ(testing::render_page(form, 1, renders.path()).dark_pixels(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom), 0);
    const fs::path filled = run(
        {{"values",
          {{"name", "Grace Hopper"}, {"agree", "true"}, {"size", "L"}, {"colour", "C"}, {"notes", "fresh notes"}}}});
    EXPECT_EQ(filled, out / "form (filled).pdf");
    EXPECT_EQ(testing::read_file(form), testing::form_fixture_pdf()); // the input stays as it was
    checked_tool("qpdf", {"--check", filled.string()});

    // In qpdf's JSON a text string starts with "u:" and a name with a slash, so these checks also
    // tell whether a value was stored as the right type.
    const json name = field_object(filled, "name");
    EXPECT_EQ(name["/V"], "u:Grace Hopper");
    // Only the shape of the date is checked, fourteen digits in UTC, since the time itself differs
    // on every run.
    EXPECT_TRUE(std::regex_match(name.value("/M", ""), std::regex(R"(u:D:20\d{12}Z00'00')"))) << name.dump();
    const json agree = field_object(filled, "agree");
    EXPECT_EQ(agree["/V"], "/On"); // its own on-state, not "Yes"
    // The value alone is not enough: viewers draw the appearance that /AS names, so the two must
    // agree.
    EXPECT_EQ(agree["/AS"], "/On");
    EXPECT_EQ(field_object(filled, "colour")["/V"], "u:C");
    // The radio group's value sits on its parent, which has no widget of its own.
    const json size = field_object(filled, "size");
    EXPECT_TRUE(size.contains("/Kids"));
    EXPECT_EQ(size["/V"], "/L");
    EXPECT_EQ(size["obj"], "obj:13 0 R");
    const json notes = field_object(filled, "notes");
    EXPECT_EQ(notes["/V"], "u:fresh notes");
    EXPECT_EQ(notes["/RV"], "u:fresh notes"); // the stale rich text does not outlive the new value

    EXPECT_NE(testing::page_text(filled, 1).find("Grace Hopper"), std::string::npos);
    EXPECT_GT(testing::render_page(filled, 1, renders.path()).dark_pixels(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom),
              40);
    // Only the L widget of the group shows as on.
    const auto page2 = testing::render_page(filled, 2, renders.path());
    // The widget from y 660 to 678 must stay clear, and the one from 620 to 638, which is rows 154
    // to 172 of the picture, must be marked.
    EXPECT_EQ(page2.dark_pixels(72, 792 - 678, 90, 792 - 660), 0);
    EXPECT_GT(page2.dark_pixels(72, 792 - 638, 90, 792 - 620), 40);
}

TEST_F(FillPdf, TextFieldsTakeAnyTextAndOneLineFieldsKeepItOnOneLine)
{
    // A carriage return with a line feed becomes one space, not two, while each tab becomes a
    // space of its own. An empty text is stored as an empty value, not skipped.
    const std::pair<std::string, std::string> cases[] = {
        {"Zo\xC3\xAB \xE6\x9D\xB1", "u:Zo\xC3\xAB \xE6\x9D\xB1"},
        {"first\r\nsecond\nthird", "u:first second third"},
        {"one\ttwo\t\tthree", "u:one two  three"},
        {"", "u:"},
    };
    for (const auto& [value, stored] : cases) {
        const fs::path filled = run({{"values", {{"name", value}}}});
        EXPECT_EQ(field_object(filled, "name")["/V"], stored);
        // Clears the output folder, so that every round starts from the same state.
        fs::remove(filled);
    }
}

TEST_F(FillPdf, OnlyTheExactTextTrueChecksABox)
{
    const fs::path checked = run({{"values", {{"agree", "true"}}}});
    EXPECT_FALSE(field_object(checked, "name").contains("/M")); // untouched fields keep their dates
    const fs::path again = in.write("checked.pdf", "");
    // The line before has already created the file to get its path, and without the overwrite
    // option the copy would fail on it.
    fs::copy_file(checked, again, fs::copy_options::overwrite_existing);
    // The input already has its box checked, so finding /Off afterwards shows that the value was
    // applied and not merely left as it was.
    for (const std::string value : {"True", "yes", "false", ""}) {
        const fs::path unchecked = run({{"values", {{"agree", value}}}}, again);
        EXPECT_EQ(field_object(unchecked, "agree")["/V"], "/Off") << value;
        EXPECT_EQ(
            testing::render_page(unchecked, 1, renders.path()).dark_pixels(kBoxLeft, kBoxTop, kBoxRight, kBoxBottom), 0)
            << value;
        fs::remove(unchecked);
    }
}

TEST_F(FillPdf, AValueAFieldCannotTakeFailsAndWritesNothing)
{
    // Field names and choices must match exactly, letter case included. For text that the field
    // cannot hold, the message names only the character at fault, not the whole value.
    const std::pair<json, std::string> cases[] = {
        {{{"colour", "D"}}, "PDF edit failed: the choice \"D\" is not one of the field \"colour\""},
        {{{"size", "XL"}}, "PDF edit failed: the choice \"XL\" is not one of the field \"size\""},
        {{{"name", "Hi \xF0\x9F\x98\x80!"}}, "PDF edit failed: the field \"name\" cannot hold \xF0\x9F\x98\x80"},
        {{{"name", "Ann"}, {"nowhere", "x"}}, "Invalid options: this PDF has no field \"nowhere\" to fill in"},
        {{{"Name", "Ann"}}, "Invalid options: this PDF has no field \"Name\" to fill in"},
    };
    for (const auto& [values, message] : cases) {
        EXPECT_EQ(failure({{"values", values}}), message);
        // One bad entry stops the whole job: even "Ann", which its field could take, must not
        // reach a file.
        expect_nothing_left();
    }
}

TEST_F(FillPdf, ThePageCheckComesBeforeAnyPictureIsDecoded)
{
    const fs::path junk = in.write("junk.png", "not a picture");
    const json picture = {{"page", 1}, {"path", junk.string()}, {"x", 0.1}, {"y", 0.1}, {"width", 0.2}};
    // Carries two faults at once, a picture that cannot be decoded and a text on page 3 of a
    // two-page form. The message shows which check ran first.
    const json beyond = {{"images", {picture}}, {"texts", {{{"page", 3}, {"text", "t"}, {"x", 0}, {"y", 0}}}}};
    EXPECT_EQ(failure(beyond), "Invalid options: page 3 does not exist; this PDF has 2 pages");
    // The same picture without the bad page does fail, so the first message was a matter of order
    // and not of the picture being acceptable.
    const std::string bad = failure({{"images", {picture}}});
    // Searching backwards from position 0 only asks whether the message starts this way. The rest
    // is the decoder's own wording and is left open.
    EXPECT_EQ(bad.rfind("Unsupported or damaged file: picture " + junk.string() + ": ", 0), 0U) << bad;
    expect_nothing_left();
}

TEST_F(FillPdf, TextBeyondLatin1SwitchesEveryBoxToTheSystemFont)
{
    // The u with two dots is within Latin-1, but the euro sign in the box below is not.
    const json latin = {{"page", 1}, {"text", "M\xC3\xBCller"}, {"x", 0.1}, {"y", 0.1}};
    const json euro = {{"page", 2}, {"text", "5\xE2\x82\xAC"}, {"x", 0.1}, {"y", 0.1}};

    use_fonts_folder(false);
    // The first text could be drawn without any font file, yet the job fails as a whole instead of
    // leaving out the second.
    EXPECT_EQ(failure({{"texts", {latin, euro}}}), "Unsupported or damaged file: no font found for this text");
    expect_nothing_left();

    // The fonts folder is still empty here, which shows that Latin-1 text alone needs no font from
    // it.
    const fs::path helvetica = run({{"texts", {latin}}});
    const std::string only_latin = checked_tool("pdffonts", {helvetica.string()});
    EXPECT_TRUE(std::regex_search(only_latin, std::regex("Helvetica +Type 1"))) << only_latin;
    EXPECT_EQ(only_latin.find("TrueType"), std::string::npos) << only_latin;
    fs::remove(helvetica);

    use_fonts_folder(true);
    const fs::path both = run({{"texts", {latin, euro}}});
    // The Latin-1 box on page 1 changed font too.
    const std::string listed = checked_tool("pdffonts", {"-f", "1", "-l", "1", both.string()});
    EXPECT_TRUE(std::regex_search(listed, std::regex("LiberationSans.*CID TrueType"))) << listed;
    EXPECT_NE(testing::page_text(both, 1).find("M\xC3\xBCller"), std::string::npos);
    EXPECT_NE(testing::page_text(both, 2).find("5\xE2\x82\xAC"), std::string::npos) << testing::page_text(both, 2);
}

TEST_F(FillPdf, TextPicturesAndShapesLandWhereThePageFractionsSay)
{
    const fs::path red = testing::magick({"-size", "200x100", "xc:red", (in.path() / "red.png").string()});
    const fs::path filled = run(
        {{"texts", {{{"page", 1}, {"text", "Hello\n\nWorld"}, {"x", 0.5}, {"y", 0.05}, {"size", 12}}}},
         {"images", {{{"page", 2}, {"path", red.string()}, {"x", 0.5}, {"y", 0.25}, {"width", 0.25}}}},
         {"shapes",
          {{{"page", 1}, {"kind", "highlight"}, {"x", 0.5}, {"y", 0.5}, {"w", 0.25}, {"h", 0.1}, {"color", "#ffff00"}},
           {{"page", 2},
            {"kind", "rect"},
            {"x", 0.1},
            {"y", 0.5},
            {"w", 0.2},
            {"h", 0.1},
            {"color", "#0000ff"},
            {"stroke", 4},
            {"filled", true}}}}});
    checked_tool("qpdf", {"--check", filled.string()});

    // Text: the first baseline 0.8 em under the box's top, the blank line keeping its slot.
    const std::string html = checked_tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", filled.string(), "-"});
    const std::regex word(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">(Hello|World)<)re");
    // Keeps the left and top edge of each word, keyed by the word itself, in points from the
    // top-left corner.
    std::map<std::string, std::pair<double, double>> at;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        at[(*it)[4]] = {std::stod((*it)[1]), std::stod((*it)[2])};
    ASSERT_EQ(at.size(), 2U) << html;
    // Half of the page width of 612 points.
    EXPECT_NEAR(at["Hello"].first, 306, 0.5);
    EXPECT_NEAR(at["World"].first, 306, 0.5);
    // The blank line takes a slot too, so the words are two lines of 1.25 * 12 = 15 points apart.
    EXPECT_NEAR(at["World"].second - at["Hello"].second, 2 * 15, 0.5);
    // The box starts at 0.05 * 792 = 39.6 and the baseline lies 0.8 * 12 = 9.6 below that. The top
    // of the word must fall between the two.
    EXPECT_LT(at["Hello"].second, 39.6 + 9.6); // above its baseline
    EXPECT_GT(at["Hello"].second, 39.6);       // under the box's top

    // Highlight: the page shows through a see-through yellow.
    const auto page1 = testing::render_page(filled, 1, renders.path());
    const auto lit = page1.at(380, 420);
    EXPECT_GE(lit[0], 250);
    // Yellow has no blue, so laid over white with an alpha of 90 out of 255 it leaves 255 - 90 =
    // 165 of it. The margin of 6 allows for rounding in the renderer.
    EXPECT_NEAR(lit[2], 255 - 90, 6);
    EXPECT_EQ(page1.at(300, 420)[2], 255); // left of it, untouched

    // Picture 200 × 100 at a quarter of 612 points: 153 × 76.5, its top-left at (306, 198).
    const std::string images = checked_tool("pdfimages", {"-list", filled.string()});
    // Page 2, image 0, with its pixel size as it was: the picture is scaled by its placement and
    // not resampled.
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +2 +0 image +200 +100 "))) << images;
    const auto page2 = testing::render_page(filled, 2, renders.path());
    // This point and the next lie just inside two opposite corners of the picture, which spans 306
    // to 459 across and 198 to 274.5 down.
    EXPECT_EQ(page2.at(310, 202), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(page2.at(455, 270), (std::array<int, 3>{255, 0, 0}));
    // Red has no green in it, so a green of 255 means white paper. The three points lie just left
    // of, right of and below the picture.
    EXPECT_EQ(page2.at(302, 202)[1], 255);
    EXPECT_EQ(page2.at(463, 202)[1], 255);
    EXPECT_EQ(page2.at(310, 278)[1], 255);
    // The filled rectangle: blue inside the box from (61.2, 396) to (183.6, 475.2).
    EXPECT_EQ(page2.at(120, 430), (std::array<int, 3>{0, 0, 255}));
    // A stroke of 4 points reaches 2 points past the edge at 475.2, so row 485 is well clear of
    // it.
    EXPECT_EQ(page2.at(120, 485)[0], 255);
}

TEST_F(FillPdf, AnUnreadablePageFailsTheJob)
{
    testing::FixtureOptions options;
    options.missing_pages_after = 0;
    const fs::path broken = in.write("broken.pdf", testing::make_pdf(testing::letter_pages(2), options));
    const std::string message = failure({{"values", {{"name", "x"}}}}, broken);
    // Looks only for the part that names the page, as the text around it is not what this test is
    // about.
    EXPECT_NE(message.find("could not read page 2"), std::string::npos) << message;
    // The page error must not leave a partly filled file behind.
    expect_nothing_left();
}

} // namespace
} // namespace ruvo
