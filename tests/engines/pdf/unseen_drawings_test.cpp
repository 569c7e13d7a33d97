/*
 * Tests how drawings that a page's text layer leaves out are found, and how changes to a PDF are
 * written as qpdf JSON to give such drawings pages of their own or to empty them. The first test
 * writes a real PDF and has it read from disk. The update tests work on small JSON documents built
 * in memory, so they compare the changes themselves and no PDF is made.
 */
#include "engines/pdf/redact/unseen_drawings.h"

#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/pdf/redact/carried_terms.h"
#include "engines/pdf/redact_fixtures.h"
#include "support/pdf_writer.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using testing::stream_object;

// Which drawings a page's text layer leaves out, read by qpdf from a page that has one
// of every kind, and of every kind the text layer takes in.
TEST(UnseenDrawings, GlyphProceduresPatternCellsSoftMasksAndAppearancesNotShown)
{
    testing::use_test_programs();
    const std::string form = " /Subtype /Form /BBox [0 0 10 10]";
    // Objects are numbered by their place in this list, starting at 1. One added in the middle
    // shifts the later numbers, and with them the references here and in the expected set.
    const std::string pdf = testing::assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 99 99] /Contents 4 0 R /Annots [5 0 R 16 0 R] /Resources << /Font "
        "<< /T 6 0 R >> /XObject << /X 9 0 R >> /Pattern << /P 10 0 R /Q 11 0 R >> /ExtGState << /G 17 0 R /N 18 0 "
        "R >> >> >>",
        stream_object("BT /T 9 Tf (ab) Tj ET /X Do"), // 4: the page's own
        "<< /Subtype /Widget /Rect [0 0 9 9] /AS /On /AP << /N << /On 12 0 R /Off 13 0 R >> /D 14 0 R >> /MK << /I 12 "
        "0 R /RI 15 0 R >> >>",
        "<< /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [.01 0 0 .01 0 0] /CharProcs << /a 7 0 R /b 8 0 R >> "
        "/Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [9 9] >>",
        stream_object("9 0 d0 BT (x) Tj ET"), // 7: writes
        stream_object("9 0 d0 0 0 5 5 re f"), // 8: only paints
        stream_object("BT (x) Tj ET", form),  // 9: a form: seen
        stream_object("BT (x) Tj ET", " /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 9 9] /XStep 9 /YStep 9"),
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 9 0] /Function << "
        "/FunctionType 2 /Domain [0 1] /N 1 >> >> >>",                    // 11: no cell
        stream_object("BT (x) Tj ET", form),                              // 12: shown state
        stream_object("BT (x) Tj ET", form),                              // 13: other state
        stream_object("0 0 5 5 re f % SECRET", form),                     // 14: down, holds the term
        stream_object("BT (x) Tj ET", form),                              // 15: rollover icon
        "<< /Subtype /Stamp /F 2 /Rect [0 0 9 9] /AP << /N 19 0 R >> >>", // 16: hidden
        "<< /SMask << /S /Luminosity /G 20 0 R >> >>",
        "<< /SMask /None >>",
        stream_object("BT (x) Tj ET", form), // 19: the hidden one's normal appearance
        stream_object("BT (x) Tj ET", form), // 20: a soft mask's group
    });
    testing::ScratchDir dir;
    // The term is in lower case while object 14 holds it in capitals, inside a comment of its
    // content stream: the search ignores case and does not need the term to be drawn.
    const CarriedTerms carried = read_carried_terms(dir.write("kinds.pdf", pdf), {U"secret"});
    std::set<std::string> unseen;
    for (const UnseenDrawing& drawing : carried.unseen)
        unseen.insert(drawing.reference);
    // Objects 8 and 14 both only paint, but 14 holds the term and is listed. The forms 9 and 12
    // are missing because the page shows them, and 11 because a shading pattern has no content
    // stream.
    EXPECT_EQ(unseen, (std::set<std::string>{"7 0 R", "10 0 R", "13 0 R", "14 0 R", "15 0 R", "19 0 R", "20 0 R"}));
    ASSERT_EQ(carried.unseen_on_page.size(), 1U);
    // Counts the page's own list, since a set would hide a drawing that is listed twice.
    EXPECT_EQ(carried.unseen_on_page[0].size(), 7U);
    for (const UnseenDrawing& drawing : carried.unseen) {
        EXPECT_EQ(drawing.matches, drawing.reference == "14 0 R" ? 1U : 0U) << drawing.reference;
        // The glyph draws with the page's resources, having none of its own.
        if (drawing.reference == "7 0 R") {
            EXPECT_TRUE(drawing.resources.contains("/Font")) << drawing.resources;
        }
    }
}

TEST(MayShowText, OperatorsThatShowStringsOrDrawForms)
{
    EXPECT_TRUE(may_show_text("BT (a) Tj ET"));
    EXPECT_TRUE(may_show_text("[(a) 5 (b)] TJ"));
    EXPECT_TRUE(may_show_text("(a) '"));
    // A form can hold text that its name does not tell, so drawing one counts as perhaps showing
    // text.
    EXPECT_TRUE(may_show_text("/Fm1 Do"));
    EXPECT_FALSE(may_show_text("0 0 5 5 re f 1 g"));
}

// qpdf's JSON of a two-page document: the page tree's root with its pages, the second
// page with a thumbnail.
QpdfObjects two_pages()
{
    // The highest object number is 6, so new objects start at 7. Object 6 hangs on no page; it is
    // the drawing the update tests name.
    const json objects = {
        {"obj:1 0 R", {{"value", {{"/Type", "/Catalog"}, {"/Pages", "2 0 R"}}}}},
        {"obj:2 0 R", {{"value", {{"/Type", "/Pages"}, {"/Kids", {"3 0 R", "4 0 R"}}, {"/Count", 2}}}}},
        {"obj:3 0 R", {{"value", {{"/Type", "/Page"}, {"/Parent", "2 0 R"}}}}},
        {"obj:4 0 R", {{"value", {{"/Type", "/Page"}, {"/Parent", "2 0 R"}, {"/Thumb", "5 0 R"}}}}},
        {"obj:5 0 R", {{"stream", {{"dict", {{"/Width", 1}, {"/Height", 1}}}}}}},
        {"obj:6 0 R", {{"stream", {{"dict", {{"/Filter", "/FlateDecode"}, {"/Length", 20}, {"/PatternType", 1}}}}}}},
        {"trailer", {{"value", {{"/Root", "1 0 R"}, {"/Size", 7}}}}},
    };
    const json pages = json::array({{{"object", "3 0 R"}}, {{"object", "4 0 R"}}});
    return QpdfObjects(
        {{"pages", pages}, {"qpdf", json::array({json({{"jsonversion", 2}, {"maxobjectid", 6}}), objects})}});
}

TEST(WorkingCopyUpdate, PagesLoseThumbnailsAndEachDrawingGetsAPageAfterThem)
{
    const QpdfObjects objects = two_pages();
    const json update =
        working_copy_update(objects, {{"6 0 R", {{"/Font", json::object()}}, 0}, {"7 0 R", nullptr, 1}});
    ASSERT_FALSE(update.is_null());
    EXPECT_EQ(update["qpdf"][0], objects.header());
    const json& changes = update["qpdf"][1];
    // The update names only objects that change. This page has no thumbnail, so it is left out and
    // stays as it is.
    EXPECT_FALSE(changes.contains("obj:3 0 R"));
    // An entry replaces the whole object, so the keys that stay are written out again beside the
    // one that goes.
    EXPECT_EQ(changes["obj:4 0 R"]["value"], json({{"/Type", "/Page"}, {"/Parent", "2 0 R"}}));
    // The two new pages take the numbers after the highest, 6 + 1 = 7 and 8. They come after the
    // existing pages, which therefore keep their page numbers.
    EXPECT_EQ(changes["obj:2 0 R"]["value"]["/Kids"], json({"3 0 R", "4 0 R", "7 0 R", "8 0 R"}));
    EXPECT_EQ(changes["obj:2 0 R"]["value"]["/Count"], 4);
    const json& first = changes["obj:7 0 R"]["value"];
    EXPECT_EQ(first["/Contents"], "6 0 R");
    EXPECT_EQ(first["/Parent"], "2 0 R");
    EXPECT_EQ(first["/Resources"], json({{"/Font", json::object()}}));
    // Rotation is inherited through the page tree, so the new page states 0 to stay upright
    // whatever its parent says.
    EXPECT_EQ(first["/Rotate"], 0);
    EXPECT_EQ(changes["obj:8 0 R"]["value"]["/Contents"], "7 0 R");
    // This drawing came with null resources, which become an empty dictionary on its page.
    EXPECT_EQ(changes["obj:8 0 R"]["value"]["/Resources"], json::object());
}

TEST(WorkingCopyUpdate, NothingToChange)
{
    json dump = {
        {"pages", json::array({{{"object", "3 0 R"}}})},
        {"qpdf", json::array({json({{"jsonversion", 2}}), {{"obj:3 0 R", {{"value", {{"/Type", "/Page"}}}}}}})}};
    // With no thumbnail and no drawing the result is null, not an update without entries, so a
    // caller can tell that there is nothing to apply.
    EXPECT_TRUE(working_copy_update(QpdfObjects(dump), {}).is_null());
    // Drawings to add but no catalogue to find the page tree by.
    EXPECT_THROW(working_copy_update(QpdfObjects(dump), {{"3 0 R", nullptr, 0}}), EngineError);
}

TEST(EmptiedDrawingsUpdate, StreamsKeepTheirDictionariesButNotTheirData)
{
    const json update = emptied_drawings_update(two_pages(), {"6 0 R", "3 0 R"});
    // Object 3 is a plain dictionary without a stream, so it is passed over. Of object 6 the
    // pattern type stays, but /Filter and /Length go, because they describe the old data: an empty
    // stream still marked as Flate would not decode properly.
    EXPECT_EQ(update["qpdf"][1], json({{"obj:6 0 R", {{"stream", {{"dict", {{"/PatternType", 1}}}, {"data", ""}}}}}}));
}

} // namespace
} // namespace ruvo
