/*
 * Streams a package part to an XmlHandler by one of two routes. For local names the in-place
 * scanner is tried first; if it meets another encoding, or the caller wants namespaces, expat
 * reads the part through Session. Chunks from the package go into feed, and expat calls the
 * handler from inside that call. An exception raised there is stored, the parser is stopped, and
 * feed throws it again.
 */
#include "sheets/xml_stream.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "sheets/workbook.h"
#include "sheets/xml_scan.h"
#include "sheets/zip_package.h"

namespace ruvo::sheets
{
namespace
{

// XML 1.0 does not allow this character in a document, so it cannot be part of a name or URI.
constexpr char kSeparator = '\x01';

struct Split {
    std::string_view uri, name;
};

// The separator is looked for before the colon because a URI can hold colons itself: "urn:a", the
// separator and "row" give "urn:a" and "row", while "r:id" gives an empty URI and "id". Both views
// point into the caller's string.
Split split_name(const char* full)
{
    const std::string_view text(full);
    std::size_t at = text.find(kSeparator);
    if (at != std::string_view::npos) return {text.substr(0, at), text.substr(at + 1)};
    at = text.find(':'); // a prefixed name read without namespace processing
    if (at != std::string_view::npos) return {{}, text.substr(at + 1)};
    return {{}, text};
}

struct ParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// Carries the handler through expat and keeps exceptions from crossing its C frames.
class Session
{
  public:
    Session(XmlHandler& handler, XmlNames names)
        : handler_(handler),
          parser_(names == XmlNames::Namespaced ? XML_ParserCreateNS(nullptr, kSeparator) : XML_ParserCreate(nullptr))
    {
        if (!parser_) throw std::bad_alloc();
        XML_SetUserData(parser_.get(), this);
        XML_SetElementHandler(parser_.get(), on_start, on_end);
        XML_SetCharacterDataHandler(parser_.get(), on_text);
        XML_SetStartDoctypeDeclHandler(parser_.get(), on_doctype);
    }

    void feed(std::string_view bytes, bool last)
    {
        // An empty last call must still reach expat once, since only then does it report elements
        // left open; the break below ends the loop after it.
        while (!bytes.empty() || last) {
            // XML_Parse takes an int length.
            const std::size_t piece = std::min<std::size_t>(bytes.size(), 1 << 30);
            const bool final_piece = last && piece == bytes.size();
            const XML_Status status =
                XML_Parse(parser_.get(), bytes.data(), static_cast<int>(piece), final_piece ? XML_TRUE : XML_FALSE);
            // A stopped parser also makes XML_Parse fail, so the stored exception comes first;
            // otherwise expat's abort message would hide the handler's own error.
            if (failure_) std::rethrow_exception(failure_);
            if (status != XML_STATUS_OK) {
                throw FormatError(std::string("the XML is damaged: ") +
                                  XML_ErrorString(XML_GetErrorCode(parser_.get())) + " at line " +
                                  std::to_string(XML_GetCurrentLineNumber(parser_.get())));
            }
            bytes.remove_prefix(piece);
            if (final_piece) break;
        }
    }

  private:
    template <typename Body> static void guarded(void* data, Body&& body)
    {
        auto* self = static_cast<Session*>(data);
        // Expat may still make a callback after XML_StopParser, such as the end of an empty
        // element; the handler must see nothing more once it has failed.
        if (self->failure_) return;
        try {
            body(*self);
        } catch (...) {
            self->failure_ = std::current_exception();
            XML_StopParser(self->parser_.get(), XML_FALSE);
        }
    }

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        guarded(data, [&](Session& s) {
            check_xml_depth(++s.depth_);
            const Split split = split_name(name);
            s.handler_.start(split.uri, split.name, attributes);
        });
    }
    static void XMLCALL on_end(void* data, const XML_Char* name)
    {
        guarded(data, [&](Session& s) {
            --s.depth_;
            const Split split = split_name(name);
            s.handler_.end(split.uri, split.name);
        });
    }
    static void XMLCALL on_text(void* data, const XML_Char* text, int length)
    {
        guarded(data, [&](Session& s) { s.handler_.text(std::string_view(text, static_cast<std::size_t>(length))); });
    }
    static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        // Expat calls this before it reads the internal subset, so no entity declared there takes
        // effect.
        guarded(data, [](Session&) { throw FormatError("the XML holds a document type declaration"); });
    }

    XmlHandler& handler_;
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    std::exception_ptr failure_;
    std::size_t depth_ = 0;
};

} // namespace

void check_xml_depth(std::size_t depth)
{
    if (depth > kMaxXmlDepth) {
        throw FormatError("the XML nests elements more than " + std::to_string(kMaxXmlDepth) + " deep");
    }
}

const char* xml_attribute(XmlAttributes attributes, std::string_view name)
{
    for (XmlAttributes a = attributes; a[0] != nullptr; a += 2) {
        if (split_name(a[0]).name == name) return a[1];
    }
    return nullptr;
}

const char* xml_attribute(XmlAttributes attributes, std::string_view uri, std::string_view name)
{
    // Names read without namespace processing split to an empty URI, so a non-empty `uri` matches
    // none of them.
    for (XmlAttributes a = attributes; a[0] != nullptr; a += 2) {
        const Split split = split_name(a[0]);
        if (split.name == name && split.uri == uri) return a[1];
    }
    return nullptr;
}

void parse_xml_part(const ZipPackage& package, std::string_view part, XmlHandler& handler, XmlNames names)
{
    if (names == XmlNames::Local) {
        try {
            ZipPartReader reader = package.open(part);
            scan_xml([&](char* into, std::size_t size) { return reader.read(into, size); }, handler);
            return;
        } catch (const XmlNotUtf8&) {
            // Another encoding: expat converts it.
        }
    }
    // The part is read again from its first byte. The handler gets nothing twice, because the
    // scanner gives up before its first event.
    Session session(handler, names);
    package.stream(part, [&](std::string_view chunk) { session.feed(chunk, false); });
    session.feed({}, true);
}

} // namespace ruvo::sheets
