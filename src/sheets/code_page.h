#pragma once
// The 8-bit texts of Excel 5.0/95 workbooks, which are in the Windows code page
// that the workbook names (its CODEPAGE record), decoded to UTF-8 by iconv.

#include <cstdint>
#include <string>
#include <string_view>

namespace ruvo::sheets
{

class CodePage
{
  public:
    // Windows code page numbers (1252, 1251, 932, ...) and the Macintosh ones Excel
    // writes. One that iconv cannot decode reads as 1252, Excel's own default.
    explicit CodePage(std::uint16_t number = 1252);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // The bytes as UTF-8; a byte that is no character of the code page becomes U+FFFD.
    // Not for use by two threads at once.
    std::string decode(std::string_view bytes) const;

  private:
    void* converter_; // iconv_t
};

} // namespace ruvo::sheets
