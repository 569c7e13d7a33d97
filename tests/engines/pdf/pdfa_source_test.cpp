/*
 * Compares the Typst source and the compiler arguments for a PDF/A with exact expected text, so
 * one changed space, digit or argument position fails a test. Nothing is compiled here.
 */
#include "engines/pdf/pdfa/pdfa_source.h"

#include <gtest/gtest.h>

#include "engines/programs/typst.h"

namespace ruvo
{
namespace
{

// The fill has alpha 0, so the text lies unseen over the page image. With the top edge at the
// ascender, dy places the top of the line and not the top of the capitals.
const std::string kSettings =
    "#set text(font: (\"Arial\", \"DejaVu Sans\", \"Noto Sans Ethiopic\", \"Abyssinica SIL\", \"Nyala\", "
    "\"Ebrima\"), fallback: true, fill: rgb(0, 0, 0, 0), top-edge: \"ascender\")\n";

TEST(PdfaTypstSource, IsWrittenByteForByte)
{
    // The numbers are chosen for rounding and limits: 700.126 is printed as 700.13, 11.994 as
    // 11.99, and the size 0.3 is raised to 1.00. In the third text \r\n becomes two spaces and \n
    // one.
    const std::vector<PdfaPage> pages{
        {"p0001.jpg",
         {{"Hello World", 72, 77.5f, 24},
          {"say \"hi\" C:\\dir", 0.5f, 700.126f, 11.994f},
          {"a\r\nb\nc", -3.25f, 10, 0.3f}},
         612,
         792},
        {"p0002.jpg", {}, 595.28f, 841.89f},
    };
    EXPECT_EQ(pdfa_typst_source(pages),
              kSettings + "#page(width: 612.00pt, height: 792.00pt, margin: 0pt)[\n"
                          "  #place(top + left, image(\"p0001.jpg\", width: 100%, height: 100%, fit: \"stretch\"))\n"
                          "  #place(top + left, dx: 72.00pt, dy: 77.50pt, text(size: 24.00pt, \"Hello World\"))\n"
                          "  #place(top + left, dx: 0.50pt, dy: 700.13pt, text(size: 11.99pt, "
                          "\"say \\\"hi\\\" C:\\\\dir\"))\n"
                          "  #place(top + left, dx: -3.25pt, dy: 10.00pt, text(size: 1.00pt, \"a  b c\"))\n"
                          "]\n"
                          "#page(width: 595.28pt, height: 841.89pt, margin: 0pt)[\n"
                          "  #place(top + left, image(\"p0002.jpg\", width: 100%, height: 100%, fit: \"stretch\"))\n"
                          "]\n");
}

TEST(PdfaTypstSource, WithoutPagesIsTheSettingsAlone)
{
    EXPECT_EQ(pdfa_typst_source({}), kSettings);
}

TEST(PdfaTypstArgs, SwitchOnPdfA2bBeforeTheRoot)
{
    EXPECT_EQ(
        pdfa_typst_args("/w/doc.typ", "/w/doc.pdf", "/w"),
        (std::vector<std::string>{"compile", "--pdf-standard", "a-2b", "--root", "/w", "/w/doc.typ", "/w/doc.pdf"}));
}

} // namespace
} // namespace ruvo
