/*
 * Builds a PDF in one growing string, from the header through the numbered objects to the
 * cross-reference table and trailer. An object's number is simply its place in the order of
 * writing, while references are worked out ahead by formula, so the two must stay in step. Byte
 * offsets noted as objects are appended later fill the table.
 */
#include "engines/image/images_pdf.h"

#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

namespace ruvo
{
namespace
{

// "%PDF-1.4", then a comment of four bytes above 127 that marks the file as binary.
constexpr std::string_view kHeader = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

struct PdfWriter {
    std::string out;
    std::vector<std::size_t> offsets; // of object n at offsets[n - 1]

    // The offset is taken before anything is appended, so it points at the object's number; the
    // first object lands at 15, just after the header.
    void object(std::string_view body)
    {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size());
        out += " 0 obj\n";
        out += body;
        out += "\nendobj\n";
    }
};

// A length in points at 96 pixels per inch, with exactly two decimals and a full stop
// whatever the locale. The value is a multiple of 0.25, so no rounding happens.
std::string points(std::uint32_t pixels)
{
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<double>(pixels) * 0.75, std::chars_format::fixed, 2);
    return {text, end.ptr};
}

// Zero-padded because a cross-reference entry must be exactly 20 bytes: 15 becomes "0000000015",
// and the caller adds the other ten.
std::string ten_digits(std::size_t offset)
{
    char text[24];
    std::snprintf(text, sizeof text, "%010zu", offset);
    return text;
}

// `dictionary_start` must end in an open "/Length "; the length counts `data` alone, not the line
// break before "endstream".
std::string stream(std::string_view dictionary_start, std::string_view data)
{
    std::string body(dictionary_start);
    body += std::to_string(data.size());
    body += " >>\nstream\n";
    body += data;
    body += "\nendstream";
    return body;
}

std::string ref(std::size_t object)
{
    return std::to_string(object) + " 0 R";
}

} // namespace

std::string write_images_pdf(std::span<const PdfPagePicture> pages)
{
    PdfWriter pdf;
    pdf.out += kHeader;
    pdf.object("<< /Type /Catalog /Pages 2 0 R >>");

    std::string kids;
    // Page i owns objects 3 + 3i (page), 4 + 3i (picture) and 5 + 3i (content), so the second page
    // is object 6.
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += (i == 0 ? "" : " ") + ref(3 + 3 * i);
    pdf.object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");

    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPagePicture& page = pages[i];
        const std::string width = points(page.width);
        const std::string height = points(page.height);
        pdf.object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
                   "] /Resources << /XObject << /Im0 " + ref(4 + 3 * i) + " >> >> /Contents " + ref(5 + 3 * i) + " >>");
        pdf.object(stream("<< /Type /XObject /Subtype /Image /Width " + std::to_string(page.width) + " /Height " +
                              std::to_string(page.height) +
                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ",
                          page.jpeg));
        // An image is drawn in a unit square, which this matrix stretches to the page.
        pdf.object(stream("<< /Length ", "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q"));
    }

    const std::size_t xref = pdf.out.size();
    // One more than the objects, for the free entry 0: two pages make 8 objects and size 9.
    const std::size_t size = pdf.offsets.size() + 1;
    pdf.out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : pdf.offsets)
        pdf.out += ten_digits(offset) + " 00000 n \n";
    pdf.out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
    return std::move(pdf.out);
}

} // namespace ruvo
