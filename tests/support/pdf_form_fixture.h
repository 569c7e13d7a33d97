#pragma once
// A two-page PDF with an interactive form of every kind users meet:
//   page 1: text field "name" (labelled "Full name", value "Ada"), check box "agree" (unchecked; its on-state
//           is "On", not "Yes"), combo box "colour" (A, B, C with B chosen), rich-text
//           field "notes" (plain value "plain notes", rich value "<p>rich notes</p>");
//   page 2: radio group "size" (labelled "T-shirt size") with three widgets exporting
//           S, M and L, M chosen.
// The check box and radio widgets carry their own appearances, so a renderer shows
// a filled square for an "on" widget and nothing for an "off" one.

#include <string>
#include <vector>

#include "support/pdf_writer.h"

namespace ruvo::testing
{

inline std::string pdf_stream(const std::string& dictionary, const std::string& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

inline std::string form_fixture_pdf()
{
    const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 18 18]";
    const std::string widget = "/Type /Annot /Subtype /Widget /F 4 ";
    const auto radio = [&](const std::string& state, const std::string& as, int y) {
        return "<< " + widget + "/Parent 13 0 R /P 5 0 R /AS /" + as + " /Rect [72 " + std::to_string(y) + " 90 " +
               std::to_string(y + 18) + "] /MK << /CA (l) >> /AP << /N << /" + state + " 9 0 R /Off 15 0 R >> >> >>";
    };
    return assemble_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
        "<< /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R] /DR << /Font << /Helv 6 0 R /ZaDb 16 0 R >> >> "
        "/DA (/Helv 0 Tf 0 g) >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /Font << /F1 6 0 R >> "
        ">> /Annots [10 0 R 11 0 R 12 0 R 14 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R /Resources << /Font << /F1 6 0 R >> "
        ">> /Annots [17 0 R 18 0 R 19 0 R] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        pdf_stream("", "BT /F1 14 Tf 72 740 Td (Application form) Tj ET"),
        pdf_stream("", "BT /F1 14 Tf 72 740 Td (Second page) Tj ET"),
        pdf_stream(box, "0 g 3 3 12 12 re f"),
        "<< " + widget +
            "/P 4 0 R /FT /Tx /T (name) /TU (Full name) /V (Ada) /Rect [72 650 320 672] /DA (/Helv 12 Tf 0 g) >>",
        "<< " + widget +
            "/P 4 0 R /FT /Btn /T (agree) /V /Off /AS /Off /Rect [72 600 90 618] /MK << /CA (4) >> "
            "/DA (/ZaDb 0 Tf 0 g) /AP << /N << /On 9 0 R /Off 15 0 R >> >> >>",
        "<< " + widget +
            "/P 4 0 R /FT /Ch /Ff 131072 /T (colour) /Opt [(A) (B) (C)] /V (B) /Rect [72 550 200 572] "
            "/DA (/Helv 12 Tf 0 g) >>",
        "<< /FT /Btn /Ff 49152 /T (size) /TU (T-shirt size) /V /M /Kids [17 0 R 18 0 R 19 0 R] >>",
        "<< " + widget +
            "/P 4 0 R /FT /Tx /Ff 33554432 /T (notes) /V (plain notes) /RV (<p>rich notes</p>) "
            "/Rect [72 500 320 522] /DA (/Helv 12 Tf 0 g) >>",
        pdf_stream(box, ""),
        "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>",
        radio("S", "Off", 700),
        radio("M", "M", 660),
        radio("L", "Off", 620),
    });
}

// A form of pages x per_page text fields "f0", "f1", … in that order, each a widget of its
// own, every field on the form's top level.
inline std::string many_fields_pdf(int pages, int per_page)
{
    const int widgets = pages * per_page;
    const int first_widget = 4 + pages;
    std::string kids;
    std::string fields;
    for (int p = 0; p < pages; ++p)
        kids += std::to_string(4 + p) + " 0 R ";
    for (int w = 0; w < widgets; ++w)
        fields += std::to_string(first_widget + w) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
        "<< /Fields [" + fields + "] >>",
    };
    for (int p = 0; p < pages; ++p) {
        std::string annots;
        for (int w = p * per_page; w < (p + 1) * per_page; ++w)
            annots += std::to_string(first_widget + w) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    }
    for (int w = 0; w < widgets; ++w)
        objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(w) + ") /P " +
                          std::to_string(4 + w / per_page) + " 0 R /Rect [0 0 10 10] >>");
    return assemble_pdf(objects);
}

} // namespace ruvo::testing
