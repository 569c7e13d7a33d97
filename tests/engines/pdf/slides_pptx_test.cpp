// The presentation package, judged by zipinfo, unzip and xmllint.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "core/error.h"
#include "engines/pdf/slides/pptx_parts.h"
#include "engines/pdf/slides/pptx_writer.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"
#include "support/tools.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::checked_tool;
using testing::error_text;
using testing::ScratchDir;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Blank lines are dropped, so that a count of lines equals a count of entries.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The values of an unprefixed attribute of the elements of that local name in the file, in document order.
std::vector<std::string> xpath_values(const fs::path& file, const std::string& element, const std::string& attribute)
{
    // Matching on local-name() spares the query from declaring the namespace prefixes that the
    // parts use.
    const std::string found =
        checked_tool("xmllint", {"--xpath", "//*[local-name()='" + element + "']/@" + attribute, file.string()});
    std::vector<std::string> values;
    // xmllint prints each attribute as name="value"; the group takes what stands between the
    // quotes.
    const std::regex value("=\"([^\"]*)\"");
    for (std::sregex_iterator it(found.begin(), found.end(), value), end; it != end; ++it)
        values.push_back((*it)[1]);
    return values;
}

// The bytes only begin and end like a JPEG and hold no image, so they can test a writer that
// copies pictures unread and takes their size from width and height. The number in each one tells
// the pictures apart.
std::vector<SlidePicture> pictures(std::size_t count, std::uint32_t width, std::uint32_t height)
{
    std::vector<SlidePicture> list;
    for (std::size_t k = 1; k <= count; ++k)
        list.push_back({"\xFF\xD8 picture " + std::to_string(k) + " \xFF\xD9", width, height});
    return list;
}

TEST(SlideHeight, FollowsTheFirstPictureWithinOneAndFiftySixInches)
{
    // A slide is 9144000 units wide, ten inches of 914400. The height is 9144000 × height / width,
    // cut to a whole number: 1650 / 1275 gives 11833411.76, so 11833411. It is then held between
    // 914400 and 51206400: 100 × 9 would give 822960 and is raised, 100 × 561 would give 51297840
    // and is lowered.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint64_t> cases[] = {
        {2000, 1125, 5143500},                                          // 16:9
        {1275, 1650, 11833411},                                         // Letter portrait, truncated
        {1000, 1000, 9144000},  {10, 1, 914400},      {100, 9, 914400}, // at least ten times wider
        {1, 6, 51206400},       {100, 561, 51206400}, {0, 0, 9144000},  // nothing drawn counts as square
    };
    for (const auto& [width, height, cy] : cases)
        EXPECT_EQ(pptx::slide_height_emu(width, height), cy) << width << "x" << height;
}

TEST(PptxParts, EveryPartIsOneLineOfWellFormedXmlWithTheIdsOfItsSlides)
{
    ScratchDir dir;
    const std::uint32_t n = 3;
    const std::pair<std::string, std::string> parts[] = {
        {"types", pptx::content_types_xml(n)},
        {"rels", pptx::package_rels_xml()},
        {"presentation", pptx::presentation_xml(n, 5143500)},
        {"presentation_rels", pptx::presentation_rels_xml(n)},
        {"master", pptx::slide_master_xml()},
        {"master_rels", pptx::slide_master_rels_xml()},
        {"layout", pptx::slide_layout_xml()},
        {"layout_rels", pptx::slide_layout_rels_xml()},
        {"theme", pptx::theme_xml()},
        {"slide", pptx::slide_xml(2, 5143500)},
        {"slide_rels", pptx::slide_rels_xml(2)},
    };
    for (const auto& [name, xml] : parts) {
        // The closing "<" in the pattern demands that the root element follows the declaration
        // with nothing between them.
        EXPECT_TRUE(xml.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)")) << name;
        EXPECT_EQ(xml.find('\n'), std::string::npos) << name;
        // xmllint parses the part and prints nothing; the copy written here is what the queries
        // below read.
        checked_tool("xmllint", {"--noout", dir.write(name + ".xml", xml).string()});
    }
    const auto values = [&](const std::string& part, const std::string& element, const std::string& attribute) {
        return xpath_values(dir / (part + ".xml"), element, attribute);
    };
    using List = std::vector<std::string>;
    // Slide ids start at 256, the lowest value the format allows for them.
    EXPECT_EQ(values("presentation", "sldId", "id"), (List{"256", "257", "258"}));
    EXPECT_EQ(values("presentation", "sldSz", "cy"), (List{"5143500"}));
    // With n slides the master is rId1, slide k is rId(k + 1) and the theme is rId(n + 2), here
    // rId5. The ids in the presentation part have to agree with this order.
    EXPECT_EQ(values("presentation_rels", "Relationship", "Id"), (List{"rId1", "rId2", "rId3", "rId4", "rId5"}));
    EXPECT_EQ(values("presentation_rels", "Relationship", "Target"),
              (List{"slideMasters/slideMaster1.xml", "slides/slide1.xml", "slides/slide2.xml", "slides/slide3.xml",
                    "theme/theme1.xml"}));
    EXPECT_EQ(
        values("types", "Override", "PartName"),
        (List{"/ppt/presentation.xml", "/ppt/slideMasters/slideMaster1.xml", "/ppt/slideLayouts/slideLayout1.xml",
              "/ppt/theme/theme1.xml", "/ppt/slides/slide1.xml", "/ppt/slides/slide2.xml", "/ppt/slides/slide3.xml"}));
    // Two elements carry a name on a slide: an empty one first, then the picture, named after its
    // page.
    EXPECT_EQ(values("slide", "cNvPr", "name"), (List{"", "Page 2"}));
    EXPECT_EQ(values("slide", "ext", "cy"), (List{"5143500"}));
    EXPECT_EQ(values("slide_rels", "Relationship", "Target"),
              (List{"../slideLayouts/slideLayout1.xml", "../media/image2.jpeg"}));
    // A theme's colour scheme has twelve slots: two dark, two light, six accents and two for
    // links.
    EXPECT_EQ(values("theme", "srgbClr", "val").size(), 12U);
    // The slide's picture names its relationship to the image.
    const std::string embed =
        checked_tool("xmllint", {"--xpath", "string(//*[local-name()='blip']/@*)", (dir / "slide.xml").string()});
    // xmllint adds the newline after the value it prints.
    EXPECT_EQ(embed, "rId2\n");
}

TEST(PptxWriter, OnePageGivesTheTwelveEntriesInOrderStoredPictureAnd1980Dates)
{
    ScratchDir dir;
    const fs::path file = dir / "x.pptx";
    const auto list = pictures(1, 2000, 1125);
    write_pptx_from_pages(list, file);
    const std::string names[] = {
        "[Content_Types].xml",
        "_rels/.rels",
        "ppt/presentation.xml",
        "ppt/_rels/presentation.xml.rels",
        "ppt/slideMasters/slideMaster1.xml",
        "ppt/slideMasters/_rels/slideMaster1.xml.rels",
        "ppt/slideLayouts/slideLayout1.xml",
        "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
        "ppt/theme/theme1.xml",
        "ppt/slides/slide1.xml",
        "ppt/slides/_rels/slide1.xml.rels",
        "ppt/media/image1.jpeg",
    };
    // zipinfo -T: permissions, version, system, size, type, method, date.time, name.
    const std::vector<std::string> entries = lines_of(checked_tool("zipinfo", {"-T", "-1", file.string()}));
    // Has to hold before the loop, which indexes the expected names by the position of the entry.
    ASSERT_EQ(entries.size(), std::size(names));
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i], names[i]);
    const std::vector<std::string> long_lines = lines_of(checked_tool("zipinfo", {"-T", "-s", file.string()}));
    // Steps over five columns, then captures the method, the date and the name.
    const std::regex entry(R"(^\S+\s+\S+\s+\S+\s+\d+\s+\S+\s+(\S+)\s+(\d+\.\d+)\s+(.+)$)");
    std::size_t seen = 0;
    for (const std::string& line : long_lines) {
        std::smatch match;
        // The header and the totals line do not have this shape and are passed over. The count in
        // seen makes sure that the pattern did match every entry and that the loop did not pass by
        // checking nothing.
        if (!std::regex_match(line, match, entry)) continue;
        const bool picture = match[3] == "ppt/media/image1.jpeg";
        // "stor" is an entry stored as it is, "defN" one that is deflated. JPEG data is compressed
        // already, so deflating it again would gain next to nothing.
        EXPECT_EQ(match[1], picture ? "stor" : "defN") << line;
        // 1 January 1980 is the earliest date a zip entry can hold. A fixed date keeps the time of
        // writing out of the file.
        EXPECT_EQ(match[2], "19800101.000000") << line;
        ++seen;
    }
    EXPECT_EQ(seen, std::size(names));
    // Tests each entry's data against its checksum, which the listings above do not do.
    checked_tool("unzip", {"-tq", file.string()});
    EXPECT_EQ(checked_tool("unzip", {"-p", file.string(), "ppt/media/image1.jpeg"}), list[0].jpeg);
}

TEST(PptxWriter, ManySlidesNumberTheirPartsAndShareTheFirstPicturesSize)
{
    ScratchDir dir;
    const fs::path file = dir / "x.pptx";
    auto list = pictures(12, 1275, 1650);
    list[1].width = 2000; // a later page of another shape is stretched to the first one's
    list[1].height = 1125;
    write_pptx_from_pages(list, file);
    const std::vector<std::string> entries = lines_of(checked_tool("zipinfo", {"-1", file.string()}));
    // Nine parts are there once whatever the number of slides, and each slide adds three: its XML,
    // its relationships and its picture. Twelve slides make 9 + 36 = 45 entries.
    ASSERT_EQ(entries.size(), 9U + 3 * 12);
    // Slides follow one another in groups of three, so slide 12 begins after the nine shared parts
    // and eleven groups, at index 42.
    EXPECT_EQ(entries[9 + 3 * 11], "ppt/slides/slide12.xml");
    EXPECT_EQ(entries.back(), "ppt/media/image12.jpeg");
    const fs::path presentation =
        dir.write("presentation.xml", checked_tool("unzip", {"-p", file.string(), "ppt/presentation.xml"}));
    EXPECT_EQ(xpath_values(presentation, "sldSz", "cy"), std::vector<std::string>{"11833411"});
    const fs::path second =
        dir.write("slide2.xml", checked_tool("unzip", {"-p", file.string(), "ppt/slides/slide2.xml"}));
    // By its own shape of 2000 × 1125, page 2 would be 5143500 high; the first page's height shows
    // that it was stretched.
    EXPECT_EQ(xpath_values(second, "ext", "cy"), std::vector<std::string>{"11833411"});
    const fs::path rels =
        dir.write("rels.xml", checked_tool("unzip", {"-p", file.string(), "ppt/_rels/presentation.xml.rels"}));
    // The theme comes last, after the master and twelve slides: 12 + 2 = 14.
    EXPECT_EQ(xpath_values(rels, "Relationship", "Id").back(), "rId14");
    EXPECT_EQ(checked_tool("unzip", {"-p", file.string(), "ppt/media/image12.jpeg"}), list[11].jpeg);
}

TEST(PptxWriter, NoPicturesFailBeforeTheFileIsMade)
{
    ScratchDir dir;
    EXPECT_EQ(error_text([&] { write_pptx_from_pages({}, dir / "x.pptx"); }), "the PDF has no pages");
    // The empty list must be refused before the file is opened, or an empty x.pptx would be left
    // behind.
    EXPECT_TRUE(dir.names().empty());
}

TEST(PptxWriter, AFileThatCannotBeMadeIsAnIoError)
{
    ScratchDir dir;
    try {
        // The folder "missing" does not exist, and the writer is expected to fail rather than
        // create it.
        write_pptx_from_pages(pictures(1, 10, 10), dir / "missing" / "x.pptx");
        FAIL() << "wrote into a missing folder";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
}

} // namespace
} // namespace ruvo
