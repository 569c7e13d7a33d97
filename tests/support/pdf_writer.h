#pragma once
// Lays out hand-written PDF objects as a file, with the cross-reference table that
// readers use to find them. Object k is objects[k - 1]; object 1 is the catalogue.

#include <string>
#include <string_view>
#include <vector>

namespace ruvo::testing
{

inline std::string assemble_pdf(const std::vector<std::string>& objects, std::string_view header = "%PDF-1.7\n")
{
    std::string pdf(header);
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

} // namespace ruvo::testing
