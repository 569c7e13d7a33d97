/*
 * Runs small XML documents through the scanner and compares what comes out as a single line of
 * text. A document goes in through a byte source that limits how much each read returns, the
 * scanner calls a recording handler, and the resulting line, or the error message, is checked.
 * Repeating a document with different read sizes shows that results do not depend on where reads
 * split it. The last test expects other encodings to be turned away, then reads such a worksheet
 * through the whole reader.
 */
#include "sheets/xml_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sheet_helpers.h"
#include "sheets/read.h"
#include "sheets/workbook.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using sheets::XmlAttributes;

// Writes the events as one line: <name a=v>, [text] (pieces joined), </name>.
class EventLog : public sheets::XmlHandler
{
  public:
    // Lacks any text still held in pending_, so call flush() before reading it after a scan.
    std::string log;

    void start(std::string_view, std::string_view name, XmlAttributes attributes) override
    {
        // Text collected so far came before this tag and must be written first.
        flush();
        log += "<" + std::string(name);
        // The attributes are a flat list of alternating names and values, ended by a null name.
        for (XmlAttributes a = attributes; a[0] != nullptr; a += 2)
            log += " " + std::string(a[0]) + "=" + a[1];
        log += ">";
    }
    void end(std::string_view, std::string_view name) override
    {
        flush();
        log += "</" + std::string(name) + ">";
    }
    // One run of text may arrive in several calls, split differently for each chunk size. Joining
    // the pieces keeps those splits out of the log.
    void text(std::string_view chars) override { pending_ += chars; }
    void flush()
    {
        if (!pending_.empty()) log += "[" + pending_ + "]";
        pending_.clear();
    }

  private:
    std::string pending_;
};

// Hands the document over at most `chunk` bytes at a time.
sheets::XmlByteSource feed(std::string document, std::size_t chunk = 1 << 20)
{
    // The lambda owns the document and its read position, so successive calls continue where the
    // last stopped. Ten bytes with a chunk of 7 come out as 7, 3, then 0 for the end.
    return [document = std::move(document), chunk, offset = std::size_t{0}](char* into, std::size_t size) mutable {
        const std::size_t n = std::min({size, chunk, document.size() - offset});
        std::memcpy(into, document.data() + offset, n);
        offset += n;
        return n;
    };
}

// The event line of a document handed over `chunk` bytes at a time, or "error: ...".
std::string scan(const std::string& document, std::size_t chunk = 1 << 20)
{
    EventLog events;
    try {
        sheets::scan_xml(feed(document, chunk), events);
    } catch (const sheets::FormatError& error) {
        // Events logged before the failure are dropped; only the message is compared.
        return std::string("error: ") + error.what();
    }
    // An end tag has already flushed the text before it, so this exposes any text reported after
    // the root element.
    events.flush();
    return events.log;
}

TEST(XmlScan, ReadsWellFormedDocumentsTheSameInAnyChunking)
{
    // Literal line breaks and tabs in an attribute become spaces, with \r\n counting as one, while
    // &#10; and &#9; keep their characters. Element names lose their prefix; attribute names keep
    // it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<a x="1" y='2'>hi</a>)", "<a x=1 y=2>[hi]</a>"},
        {R"(<x:a x:b="v"><x:c/></x:a>)", "<a x:b=v><c></c></a>"},
        {R"(<a t="&lt;&amp;&#65;&#x42;">&quot;&apos;&gt;&#x1F600;</a>)", "<a t=<&AB>[\"'>\xF0\x9F\x98\x80]</a>"},
        {"<a b=\"1\r\n2\t3\n4\">x\r\ny\rz</a>", "<a b=1 2 3 4>[x\ny\nz]</a>"},
        {R"(<a b="&#10;&#9;"/>)", "<a b=\n\t></a>"},
        {R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><!-- note --><a><![CDATA[<&x>]]><?pi data?>é</a><!-- end -->)",
         "<a>[<&x>\xC3\xA9]</a>"},
        {"\xEF\xBB\xBF\n<a  b = \"1\" />\n", "<a b=1></a>"},
        {"<row><c r=\"A1\" t=\"s\"><v>12</v></c></row>", "<row><c r=A1 t=s><v>[12]</v></c></row>"},
    };
    for (const auto& [document, expected] : cases) {
        // The small sizes split references, multi-byte characters and \r\n pairs between reads.
        for (const std::size_t chunk : {1, 2, 3, 7, 1 << 20})
            EXPECT_EQ(scan(document, chunk), expected) << document;
    }
}

TEST(XmlScan, RefusesIllFormedDocumentsWithTheReason)
{
    // \xED\xA0\x80 is the surrogate D800 written directly as bytes, and \xC0\xAF is an overlong
    // form of a slash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a><b></a></b>", "mismatched tag"},
        {"<a>", "no element found"},
        {"", "no element found"},
        {"<a/><b/>", "junk after document element"},
        {"x<a/>", "syntax error"},
        {"<a/>x", "junk after document element"},
        {R"(<a b="1" b="2"/>)", "duplicate attribute"},
        {"<a>&nbsp;</a>", "undefined entity"},
        {"<a>&#0;</a>", "reference to invalid character number"},
        {"<a>&#xD800;</a>", "reference to invalid character number"},
        {"<a>&amp</a>", "not well-formed (invalid token)"},
        {"<a>\x01</a>", "not well-formed (invalid token)"},
        {"<a>\xC3\x28</a>", "not well-formed (invalid token)"},
        {"<a>\xED\xA0\x80</a>", "not well-formed (invalid token)"},
        {"<a>\xC0\xAF</a>", "not well-formed (invalid token)"},
        {R"(<a b="<"/>)", "not well-formed (invalid token)"},
        {"<a b=1/>", "not well-formed (invalid token)"},
        {R"(<a b="1"c="2"/>)", "not well-formed (invalid token)"},
        {"<a><!-- x -- y --></a>", "not well-formed (invalid token)"},
        {R"(<a/><?xml version="1.0"?>)", "XML or text declaration not at start of entity"},
        {"<a", "unclosed token"},
        {"<a><![CDATA[x</a>", "unclosed token"},
        {"<1a/>", "not well-formed (invalid token)"},
    };
    for (const auto& [document, reason] : cases) {
        for (const std::size_t chunk : {1, 1 << 20}) {
            EXPECT_EQ(scan(document, chunk), "error: the XML is damaged: " + reason) << document;
        }
    }
    // No entity can be declared, so no expansion can blow up.
    EXPECT_EQ(scan(R"(<!DOCTYPE a [<!ENTITY x "y">]><a>&x;</a>)"), "error: the XML holds a document type declaration");
}

TEST(XmlScan, LongTextAndLongTagsCrossEveryBufferEdge)
{
    // Text well past one buffer, with references and two- to four-byte characters
    // at every offset, and a tag longer than the first buffer.
    std::string text, expected;
    // Each round adds 18 bytes of input and 13 of expected output, 720,000 and 520,000 in all.
    for (int i = 0; i < 40'000; ++i) {
        text += "ab&amp;\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";
        expected += "ab&\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n";
    }
    const std::string value(600'000, 'v');
    const std::string document = "<a long=\"" + value + "\">" + text + "</a>";
    // 4093 shares no factor with the 18-byte pattern: each full chunk ends 7 bytes further into
    // it, so the edges visit all 18 positions.
    for (const std::size_t chunk : {1, 4093, 1 << 20}) {
        EXPECT_EQ(scan(document, chunk), "<a long=" + value + ">[" + expected + "]</a>") << chunk;
    }
}

TEST(XmlScan, LeavesOtherEncodingsToExpat)
{
    EventLog events;
    EXPECT_THROW(sheets::scan_xml(feed(R"(<?xml version="1.0" encoding="ISO-8859-1"?><a/>)"), events),
                 sheets::XmlNotUtf8);
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    EXPECT_THROW(sheets::scan_xml(feed(std::string("\xFF\xFE<\0a\0/\0>\0", 10)), events), sheets::XmlNotUtf8);
    // Both refusals come before any event, so a second parser can start afresh without repeating
    // content.
    EXPECT_TRUE(events.log.empty());

    // Through the reader: a Latin-1 worksheet still reads, through expat.
    testing::ScratchDir dir;
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    testing::write_zip(
        dir / "latin1.xlsx",
        {{"_rels/.rels", "<Relationships><Relationship Id=\"r1\" Type=\"" + rel +
                             "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<workbook xmlns:r=\"" + rel + "\"><sheets><sheet name=\"D\" r:id=\"s1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"s1\" Type=\"" + rel +
                                            "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
         {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet xmlns=\"" + main +
                                          "\"><sheetData><row><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row>"
                                          "</sheetData></worksheet>"}});
    const auto sheets = read_sheets(dir / "latin1.xlsx");
    ASSERT_EQ(sheets.size(), 1u);
    // The single byte E9 is é in Latin-1 and comes back as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(sheets[0].rows, std::vector<Row>{{testing::T("caf\xC3\xA9")}});
}

} // namespace
} // namespace ruvo
