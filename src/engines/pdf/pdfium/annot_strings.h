#pragma once
// PDFium answers text through getters that fill a caller's buffer with UTF-16LE and
// answer the bytes needed (the terminating 0 included), or 0 when they cannot read it.

#include <functional>
#include <optional>
#include <string>

#include "engines/pdf/pdfium/pdfium_api.h"

namespace ruvo::pdfium
{

// Fills the buffer (room for the given bytes; null with 0 to ask for the size) and
// answers the bytes of the whole text, or 0 when it cannot be read.
using WideGetter = std::function<unsigned long(FPDF_WCHAR* buffer, unsigned long bytes)>;

// The getter's text as UTF-8, asking once for the size and once for the text. Nothing
// when the getter answers 0, an odd size or a text whose size changed in between.
// Units that are not valid UTF-16 become U+FFFD, so a name stays a name.
std::optional<std::string> read_wide_string(const WideGetter& get);

// The annotation's own text under the key (e.g. "AS", "RV"); nothing when unreadable.
std::optional<std::string> annot_string(const PdfiumApi& api, FPDF_ANNOTATION annot, const char* key);

} // namespace ruvo::pdfium
