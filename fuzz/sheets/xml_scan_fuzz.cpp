// Our XML scanner against expat: every document expat accepts must give the
// same events from the scanner, however the bytes are cut into pieces. (The
// scanner may refuse a little more, such as "]]>" in text; never less.)
// The first input byte sets the piece size, the rest is the document.
#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "sheets/workbook.h"
#include "sheets/xml_scan.h"

namespace
{

std::string_view local_part(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The events as one text; adjacent text pieces are joined.
struct EventLog {
    std::string log, pending;
    void flush()
    {
        if (!pending.empty()) log += "[" + pending + "]";
        pending.clear();
    }
    void start(std::string_view name, const char** attributes)
    {
        flush();
        log += "<" + std::string(name);
        for (const char** a = attributes; a[0] != nullptr; a += 2)
            log += " " + std::string(a[0]) + "=" + a[1] + ";";
        log += ">";
    }
    void end(std::string_view name)
    {
        flush();
        log += "</" + std::string(name) + ">";
    }
};

class ScannerLog : public ruvo::sheets::XmlHandler
{
  public:
    EventLog events;
    void start(std::string_view, std::string_view name, ruvo::sheets::XmlAttributes attributes) override
    {
        events.start(name, attributes);
    }
    void end(std::string_view, std::string_view name) override { events.end(name); }
    void text(std::string_view chars) override { events.pending += chars; }
};

struct ExpatLog {
    EventLog events;
    bool doctype = false;
    std::size_t depth = 0, deepest = 0;
};

// Expat's events for the document, or nothing when it refuses it.
std::optional<std::string> expat_events(std::string_view document)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    ExpatLog log;
    XML_SetUserData(parser, &log);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto* log = static_cast<ExpatLog*>(data);
            log->deepest = std::max(log->deepest, ++log->depth);
            log->events.start(local_part(name), attributes);
        },
        [](void* data, const XML_Char* name) {
            auto* log = static_cast<ExpatLog*>(data);
            --log->depth;
            log->events.end(local_part(name));
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        static_cast<ExpatLog*>(data)->events.pending.append(text, static_cast<std::size_t>(length));
    });
    XML_SetStartDoctypeDeclHandler(parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<ExpatLog*>(data)->doctype = true;
    });
    const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    XML_ParserFree(parser);
    // The scanner also refuses nesting past its depth cap.
    if (status != XML_STATUS_OK || log.doctype || log.deepest > ruvo::sheets::kMaxXmlDepth) return std::nullopt;
    log.events.flush();
    return log.events.log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 1 << 20) return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);

    std::size_t offset = 0;
    const ruvo::sheets::XmlByteSource source = [&](char* into, std::size_t room) {
        const std::size_t n = std::min({room, piece, document.size() - offset});
        std::memcpy(into, document.data() + offset, n);
        offset += n;
        return n;
    };
    ScannerLog scanner;
    bool scanned = false;
    try {
        ruvo::sheets::scan_xml(source, scanner);
        scanned = true;
    } catch (const ruvo::sheets::XmlNotUtf8&) {
        return 0; // expat's to read
    } catch (const ruvo::sheets::FormatError&) {
    }
    const std::optional<std::string> expected = expat_events(document);
    if (!expected) return 0;
    if (!scanned) std::abort(); // refused a document expat reads
    scanner.events.flush();
    if (scanner.events.log != *expected) std::abort();
    return 0;
}
