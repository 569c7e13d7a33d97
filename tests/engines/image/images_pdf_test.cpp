/*
 * Checks the PDF writer that puts one JPEG on each page, first against exact text and then with
 * outside tools. Objects 1 and 2 are the catalog and the page tree, and each page adds three more:
 * the page, its image and its content stream. A shared helper follows the cross-reference table
 * back to the objects, since those offsets move with the JPEG's length. The tests run qpdf,
 * pdfimages and pdfinfo, so these must be installed.
 */
#include "engines/image/images_pdf.h"

#include <gtest/gtest.h>

#include <regex>

#include "engines/image/encode_image.h"
#include "picture/encode/encode_fixtures.h"

namespace ruvo
{
namespace
{

using testing::run_tool;

// Encodes a real JPEG, which the outside tools need. The size travels beside the bytes and must
// match them.
PdfPagePicture page_of(std::uint32_t width, std::uint32_t height)
{
    const Picture picture = testing::gradient_picture(width, height, PixelLayout::Rgb8);
    return {encode_jpeg_bytes(picture, 80, std::nullopt), width, height};
}

// Every xref entry must point at "N 0 obj" and startxref at "xref"; answers the entries.
std::size_t check_cross_references(const std::string& pdf)
{
    // Searches from the end, because JPEG bytes earlier in the file can hold anything; 10 is the
    // length of "startxref\n".
    const std::size_t start = std::stoul(pdf.substr(pdf.rfind("startxref\n") + 10));
    EXPECT_EQ(pdf.substr(start, 5), "xref\n");
    std::size_t at = pdf.find('\n', start + 5) + 1; // past "0 N+1"
    // Entries have a fixed width of 20 bytes, line end included, which lets the loop step by 20.
    // Entry 0 is the head of the free list, not an object.
    EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
    at += 20;
    std::size_t object = 1;
    // If no trailer follows, reading past the end throws and the test fails instead of looping on.
    for (; pdf.compare(at, 7, "trailer") != 0; ++object, at += 20) {
        const std::string entry = pdf.substr(at, 20);
        EXPECT_TRUE(std::regex_match(entry, std::regex("[0-9]{10} 00000 n \n"))) << entry;
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        const std::string header = std::to_string(object) + " 0 obj\n";
        EXPECT_EQ(pdf.substr(offset, header.size()), header) << "object " << object;
    }
    // The counter stands one past the last object: five entries leave it at 6.
    return object - 1;
}

TEST(ImagesPdf, AnEmptyListIsAValidFileWithoutPages)
{
    const std::string pdf = write_images_pdf({});
    // The offsets can be counted by hand: the two header lines take 9 + 6 = 15 bytes, object 1
    // takes 49 and ends at 64, object 2 takes 52 and ends at 116, where the table starts.
    const std::string expected = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
                                 "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                                 "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
                                 "xref\n0 3\n"
                                 "0000000000 65535 f \n"
                                 "0000000015 00000 n \n"
                                 "0000000064 00000 n \n"
                                 "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n116\n%%EOF\n";
    EXPECT_EQ(pdf, expected);
    const testing::ScratchDir dir;
    EXPECT_EQ(run_tool("qpdf", {"--check", dir.write("empty.pdf", pdf).native()}).exit_code, 0);
}

TEST(ImagesPdf, OnePageIsSizedAt96PixelsPerInch)
{
    const PdfPagePicture page = page_of(1000, 800);
    const std::string pdf = write_images_pdf({&page, 1});
    // PDF draws an image in a unit square, so the matrix stretches it to the page: 1000 × 72 / 96
    // = 750 points by 800 × 72 / 96 = 600.
    const std::string content = "q 750.00 0 0 600.00 0 0 cm /Im0 Do Q";
    // Each /Length counts the stream's bytes without the line break before endstream.
    const std::string expected_objects =
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 750.00 600.00] /Resources << /XObject << /Im0 4 0 R >> "
        ">> /Contents 5 0 R >>\nendobj\n"
        "4 0 obj\n<< /Type /XObject /Subtype /Image /Width 1000 /Height 800 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
        "/Filter /DCTDecode /Length " +
        std::to_string(page.jpeg.size()) + " >>\nstream\n" + page.jpeg +
        "\nendstream\nendobj\n"
        "5 0 obj\n<< /Length " +
        std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\nxref\n0 6\n";
    EXPECT_NE(pdf.find("/Kids [3 0 R] /Count 1 >>"), std::string::npos);
    EXPECT_NE(pdf.find(expected_objects), std::string::npos);
    EXPECT_NE(pdf.find("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n"), std::string::npos);
    EXPECT_TRUE(pdf.ends_with("\n%%EOF\n"));
    EXPECT_EQ(check_cross_references(pdf), 5u);
}

TEST(ImagesPdf, PageSizesKeepTwoDecimals)
{
    // A pixel is 0.75 points, so sizes are multiples of a quarter and two decimals hold them
    // exactly.
    const std::pair<std::uint32_t, std::string> cases[] = {
        {1001, "750.75"}, {1, "0.75"}, {2, "1.50"}, {4, "3.00"}, {65535, "49151.25"}};
    for (const auto& [pixels, points] : cases) {
        // The bytes are no real JPEG; the sizes come from the fields alone.
        const PdfPagePicture page{"jpeg", pixels, 3};
        const std::string pdf = write_images_pdf({&page, 1});
        EXPECT_NE(pdf.find("/MediaBox [0 0 " + points + " 2.25]"), std::string::npos) << pixels;
        EXPECT_NE(pdf.find("q " + points + " 0 0 2.25 0 0 cm /Im0 Do Q"), std::string::npos) << pixels;
    }
}

TEST(ImagesPdf, PagesFollowTheListAndToolsReadThem)
{
    const PdfPagePicture pages[] = {page_of(40, 20), page_of(10, 30)};
    const std::string pdf = write_images_pdf(pages);
    // Page two starts at 3 + 3 = 6, with image 7 and content 8; /Size is 9 because it counts entry
    // 0.
    EXPECT_NE(pdf.find("/Kids [3 0 R 6 0 R] /Count 2 >>"), std::string::npos);
    EXPECT_NE(pdf.find("/XObject << /Im0 7 0 R >> >> /Contents 8 0 R >>"), std::string::npos);
    EXPECT_NE(pdf.find("<< /Size 9 /Root 1 0 R >>"), std::string::npos);
    EXPECT_EQ(check_cross_references(pdf), 8u);

    const testing::ScratchDir dir;
    const auto path = dir.write("two.pdf", pdf);
    const auto check = run_tool("qpdf", {"--check", path.native()});
    EXPECT_EQ(check.exit_code, 0) << check.out;
    const std::string images = run_tool("pdfimages", {"-list", path.native()}).out;
    // The last column shows the image is still stored as JPEG.
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +1 +0 image +40 +20 +rgb +3 +8 +jpeg"))) << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("\n +2 +1 image +10 +30 +rgb +3 +8 +jpeg"))) << images;
    // Given a page range, pdfinfo prints a size per page: 40 × 20 pixels become 30 × 15 points.
    const std::string sizes = run_tool("pdfinfo", {"-f", "1", "-l", "2", path.native()}).out;
    EXPECT_TRUE(std::regex_search(sizes, std::regex("Page +1 size: +30 x 15 pts"))) << sizes;
    EXPECT_TRUE(std::regex_search(sizes, std::regex("Page +2 size: +7.5 x 22.5 pts"))) << sizes;
}

} // namespace
} // namespace ruvo
