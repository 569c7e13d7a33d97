#pragma once
// A fast reader of UTF-8 XML for the large package parts (worksheets, shared
// strings). It parses in place in its own buffer and hands the handler element
// names without their prefix and attributes by their qualified names, as expat
// does without namespace processing. Only the five predefined entities and
// character references are resolved; a document type declaration is refused, so
// no other entity can exist. Ill-formed input ends with FormatError.

#include <cstddef>
#include <functional>

#include "sheets/xml_stream.h"

namespace ruvo::sheets
{

// Fills `into` with up to `size` bytes of the document; 0 at its end.
using XmlByteSource = std::function<std::size_t(char* into, std::size_t size)>;

// Thrown before any event when the document declares an encoding other than
// UTF-8 (or is UTF-16): such a part is read with expat instead.
struct XmlNotUtf8 {
};

void scan_xml(const XmlByteSource& source, XmlHandler& handler);

} // namespace ruvo::sheets
