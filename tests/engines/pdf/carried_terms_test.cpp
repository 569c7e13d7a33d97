/*
 * Checks helpers that read text out of PDF content and qpdf's JSON, and the update that gives
 * pages resources of their own. The text helpers take raw content data or single JSON values. The
 * resource tests build a small three-page document with deck(), pass it through QpdfObjects and
 * inspect the JSON update that comes back, which is null when there is nothing to change.
 */
#include "engines/pdf/redact/carried_terms.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engines/pdf/own_page_resources.h"
#include "engines/pdf/qpdf_objects.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

TEST(DrawnStringsAndComments, KeepsStringsAndCommentsAndLeavesOutTheInstructions)
{
    // Each string or comment ends in a newline in the result. Balanced inner brackets belong to
    // the string, \101 is octal for A, and a backslash before a line end joins the two lines. A
    // single < opens a hex string, whereas << opens a dictionary and gives nothing. A string cut
    // off by the end of the data is still kept.
    const std::pair<std::string, std::string> cases[] = {
        {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "Hello\n"},
        {"q 1 0 0 1 0 0 cm % a note\n/Fx1 Do Q", " a note\n"},
        {"(a \\(nested (pair)\\) \\101\\102 \\\\) Tj", "a (nested (pair)) AB \\\n"},
        {"[(SECRET) -20 (WORD)] TJ", "SECRET\nWORD\n"},
        {"<53 45 43> Tj << /MCID 0 >> BDC", "SEC\n"},
        {"(cut at the end", "cut at the end\n"},
        {"(line \\\ncontinued)", "line continued\n"},
    };
    for (const auto& [data, text] : cases)
        EXPECT_EQ(drawn_strings_and_comments(data), text) << data;
}

TEST(JsonText, StringsAndNamesAsText)
{
    // In qpdf's JSON "u:" leads Unicode text and "b:" leads bytes in hex, which are UTF-16 when
    // they begin with feff. A plain number is neither string nor name and gives nothing.
    EXPECT_EQ(json_text("u:caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(json_text("b:feff00410042"), "AB");
    EXPECT_EQ(json_text("b:e9"), "\xC3\xA9"); // Latin-1
    EXPECT_EQ(json_text("/Link"), "Link");
    EXPECT_EQ(json_text("n:/A#42"), "AB");
    EXPECT_EQ(json_text("12"), "");
    // The length is given because the zero bytes would otherwise end the string early. The literal
    // is split because A is a hex digit and would be read as part of \xFE.
    EXPECT_EQ(searchable_text(std::string("\xFF\xFE"
                                          "A\0B\0",
                                          6)),
              "AB");
}

TEST(IsReference, OnlyBareObjectNumbers)
{
    EXPECT_TRUE(is_reference("12 0 R"));
    // A text string that merely reads like a reference keeps its "u:" and is told apart by it.
    EXPECT_FALSE(is_reference("u:12 0 R"));
    EXPECT_FALSE(is_reference("/R"));
    EXPECT_FALSE(is_reference("12 R"));
    EXPECT_FALSE(is_reference(json(12)));
}

// qpdf's JSON of three pages: the first two name one /ExtGState object in resources of
// their own, the third inherits the page tree's.
json deck(bool third_inherits)
{
    json objects = {
        {"obj:1 0 R", {{"value", {{"/Type", "/Catalog"}, {"/Pages", "2 0 R"}}}}},
        {"obj:2 0 R",
         {{"value", {{"/Type", "/Pages"}, {"/Kids", {"4 0 R", "5 0 R", "6 0 R"}}, {"/Resources", "7 0 R"}}}}},
        {"obj:3 0 R", {{"value", json::object()}}},
        {"obj:4 0 R",
         {{"value", {{"/Type", "/Page"}, {"/Parent", "2 0 R"}, {"/Resources", {{"/ExtGState", "3 0 R"}}}}}}},
        {"obj:5 0 R",
         {{"value", {{"/Type", "/Page"}, {"/Parent", "2 0 R"}, {"/Resources", {{"/ExtGState", "3 0 R"}}}}}}},
        {"obj:6 0 R", {{"value", {{"/Type", "/Page"}, {"/Parent", "2 0 R"}}}}},
        {"obj:7 0 R", {{"value", {{"/Font", {{"/F1", "8 0 R"}}}}}}},
        {"obj:8 0 R", {{"value", {{"/Type", "/Font"}}}}},
        {"trailer", {{"value", {{"/Root", "1 0 R"}}}}},
    };
    // With resources of its own, the third page no longer depends on the page tree's.
    if (!third_inherits) objects["obj:6 0 R"]["value"]["/Resources"] = {{"/Font", {{"/F1", "8 0 R"}}}};
    const json pages = json::array({{{"object", "4 0 R"}}, {{"object", "5 0 R"}}, {{"object", "6 0 R"}}});
    return {{"pages", pages}, {"qpdf", json::array({json({{"jsonversion", 2}}), objects})}};
}

TEST(OwnPageResources, SharedDictionariesBecomeCopiesAndTheirObjectsStayShared)
{
    const json update = own_page_resources_update(QpdfObjects(deck(true)));
    ASSERT_FALSE(update.is_null());
    const json& changes = update["qpdf"][1];
    EXPECT_EQ(update["qpdf"][0], json({{"jsonversion", 2}}));
    // One entry for each page; the shared objects themselves are not rewritten.
    ASSERT_EQ(changes.size(), 3U) << changes.dump();
    // The reference to object 3 has given way to a copy of its content, an empty dictionary.
    EXPECT_EQ(changes["obj:4 0 R"]["value"]["/Resources"], json({{"/ExtGState", json::object()}}));
    // An entry holds the whole page, with the keys that did not change.
    EXPECT_EQ(changes["obj:5 0 R"]["value"]["/Parent"], "2 0 R");
    // The inherited dictionary now sits on the page itself, while the font inside it is still a
    // reference to the shared object 8.
    EXPECT_EQ(changes["obj:6 0 R"]["value"]["/Resources"], json({{"/Font", {{"/F1", "8 0 R"}}}}));
}

TEST(OwnPageResources, PagesThatShareNothingNeedNoUpdate)
{
    json alone = deck(false);
    // Pages two and three both still point to object 8, but from inside dictionaries of their own,
    // which calls for no update.
    alone["qpdf"][1]["obj:5 0 R"]["value"]["/Resources"] = {{"/ExtGState", {{"/G1", "8 0 R"}}}};
    EXPECT_TRUE(own_page_resources_update(QpdfObjects(alone)).is_null());
}

} // namespace
} // namespace ruvo
