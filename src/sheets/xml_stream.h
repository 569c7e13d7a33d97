#pragma once
// Streaming XML for the package parts, names reduced to namespace URI plus local
// name. Document type declarations are refused, so no entity beyond the
// predefined ones is ever expanded.

#include <cstddef>
#include <string_view>

namespace ruvo::sheets
{

class ZipPackage;

// Expat's attribute list: name, value, name, value, ..., null.
using XmlAttributes = const char**;

class XmlHandler
{
  public:
    virtual ~XmlHandler() = default;
    // `name` is the local name; `uri` its namespace ("" when none). May throw.
    virtual void start(std::string_view uri, std::string_view name, XmlAttributes attributes) = 0;
    virtual void end(std::string_view uri, std::string_view name) = 0;
    virtual void text(std::string_view) {}
};

// Throws FormatError when an element would open at that depth (1 for the root)
// past kMaxXmlDepth: a few hundred bytes of unclosed tags must not grow the
// parser's stack of open elements without end.
void check_xml_depth(std::size_t depth);

// Value of the attribute with that local name in any namespace, or null.
const char* xml_attribute(XmlAttributes attributes, std::string_view name);
// Value of the attribute with that namespace and local name, or null.
const char* xml_attribute(XmlAttributes attributes, std::string_view uri, std::string_view name);

// How element and attribute names reach the handler. Namespaced resolves
// prefixes to URIs (expat); Local only drops the prefix of element names and is
// read by our own in-place scanner, several times faster, which suits the large
// parts whose names come from one vocabulary (worksheets, shared strings).
enum class XmlNames { Namespaced, Local };

// Parses the part; throws FormatError for ill-formed XML, or what the handler threw.
void parse_xml_part(const ZipPackage& package, std::string_view part, XmlHandler& handler,
                    XmlNames names = XmlNames::Namespaced);

} // namespace ruvo::sheets
