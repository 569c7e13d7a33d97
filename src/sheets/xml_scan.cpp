#include "sheets/xml_scan.h"

#include <string.h> // memrchr

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sheets/workbook.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo::sheets
{
namespace
{

using Byte = unsigned char;

constexpr std::size_t kFirstBuffer = 256 * 1024;
// One tag, comment, CDATA section or reference must fit in the buffer; text is handed
// over in pieces.
constexpr std::size_t kLongestToken = 64u << 20;
// Text without markup is handed over once this much has gathered.
constexpr std::size_t kTextPiece = 16 * 1024;

[[noreturn]] void damaged(const char* reason)
{
    throw FormatError(std::string("the XML is damaged: ") + reason);
}

struct ByteClasses {
    // Bytes that need more than a copy: references, line ends, controls, non-ASCII;
    // in attribute values also tabs and line feeds, which become spaces.
    std::array<bool, 256> text_special{};
    std::array<bool, 256> attribute_special{};
    std::array<bool, 256> name_start{};
    std::array<bool, 256> name_char{};
    std::array<bool, 256> space{};
    constexpr ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            text_special[c] = (c < 0x20 && c != '\t' && c != '\n') || c == '&' || c >= 0x80;
            attribute_special[c] = c < 0x20 || c == '&' || c >= 0x80;
            name_start[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
            name_char[c] = name_start[c] || (c >= '0' && c <= '9') || c == '-' || c == '.';
            space[c] = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }
    }
};
constexpr ByteClasses kClasses;

bool is_space(char c)
{
    return kClasses.space[static_cast<Byte>(c)];
}

bool is_xml_char(std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_continuation(Byte b)
{
    return (b & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence of an XML character at p, or 0: U+FFFE and
// U+FFFF are not XML characters.
std::size_t utf8_sequence(const char* p, const char* end)
{
    const std::size_t length = utf8_sequence_length(std::string_view(p, static_cast<std::size_t>(end - p)), 0);
    const auto* s = reinterpret_cast<const Byte*>(p);
    if (length == 3 && s[0] == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;
    return length;
}

// The reference at p ('&'), written at out; never longer than the reference itself.
// Answers the position after the reference and moves out past what it wrote.
const char* resolve_reference(const char* p, const char* end, char*& out)
{
    const char* stop = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
    if (stop == nullptr) damaged("not well-formed (invalid token)");
    const std::string_view name(p + 1, static_cast<std::size_t>(stop - p - 1));
    char value = 0;
    if (name == "lt")
        value = '<';
    else if (name == "gt")
        value = '>';
    else if (name == "amp")
        value = '&';
    else if (name == "quot")
        value = '"';
    else if (name == "apos")
        value = '\'';
    if (value != 0) {
        *out++ = value;
        return stop + 1;
    }
    if (name.size() < 2 || name[0] != '#') damaged("undefined entity");
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) damaged("reference to invalid character number");
    std::uint32_t code = 0;
    for (const char d : digits) {
        const int digit = hex ? hex_digit_value(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
        if (digit < 0) damaged("reference to invalid character number");
        // Past the last code point the value no longer matters (and must not overflow).
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
    }
    if (!is_xml_char(code)) damaged("reference to invalid character number");
    out += encode_utf8(code, out);
    return stop + 1;
}

enum class Content { Text, Attribute, Cdata };

const std::array<bool, 256>& special_bytes(Content kind)
{
    return kind == Content::Attribute ? kClasses.attribute_special : kClasses.text_special;
}

// The rewriting of normalise from the first byte that needs it.
char* normalise_from(char* read, char* end, Content kind)
{
    const std::array<bool, 256>& special = special_bytes(kind);
    char* write = read;
    while (read < end) {
        const Byte c = static_cast<Byte>(*read);
        if (!special[c]) {
            *write++ = *read++;
        } else if (kind == Content::Attribute && (c == '\t' || c == '\n')) {
            *write++ = ' ';
            ++read;
        } else if (c == '&' && kind != Content::Cdata) {
            read = const_cast<char*>(resolve_reference(read, end, write));
        } else if (c == '&') {
            *write++ = *read++;
        } else if (c == '\r') {
            *write++ = kind == Content::Attribute ? ' ' : '\n';
            ++read;
            if (read < end && *read == '\n') ++read;
        } else if (c < 0x80) {
            damaged("not well-formed (invalid token)");
        } else {
            const std::size_t length = utf8_sequence(read, end);
            if (length == 0) damaged("not well-formed (invalid token)");
            std::memmove(write, read, length);
            write += length;
            read += length;
        }
    }
    return write;
}

// Checks the characters of [begin, end) and rewrites them in place as the
// application sees them: references resolved (not in CDATA), line ends as "\n",
// and in attribute values every line end and tab as a space. Answers the new end.
// Most values need nothing, which the inlined first loop finds out.
template <Content kind> inline char* normalise(char* begin, char* end)
{
    const std::array<bool, 256>& special = special_bytes(kind);
    char* p = begin;
    while (p < end && !special[static_cast<Byte>(*p)])
        ++p;
    return p == end ? end : normalise_from(p, end, kind);
}

// Where text that continues past the buffer may be cut: not inside a reference,
// a UTF-8 sequence or a CR LF pair.
const char* safe_cut(const char* begin, const char* end)
{
    const char* cut = end;
    if (const auto* amp = static_cast<const char*>(memrchr(begin, '&', static_cast<std::size_t>(end - begin)))) {
        if (std::memchr(amp, ';', static_cast<std::size_t>(end - amp)) == nullptr) cut = amp;
    }
    const char* lead = cut;
    while (lead > begin && cut - lead < 4 && is_continuation(static_cast<Byte>(lead[-1])))
        --lead;
    if (lead > begin && static_cast<Byte>(lead[-1]) >= 0xC0) {
        const Byte b = static_cast<Byte>(lead[-1]);
        const std::ptrdiff_t needed = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (cut - (lead - 1) < needed) cut = lead - 1;
    }
    if (cut > begin && cut[-1] == '\r') --cut;
    return cut;
}

// Names are short: a loop beats a library search here.
std::string_view local_part(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ':') return name.substr(i + 1);
    }
    return name;
}

class Scanner
{
  public:
    Scanner(const XmlByteSource& source, XmlHandler& handler) : source_(source), handler_(handler)
    {
        buffer_.resize(kFirstBuffer);
    }

    void run()
    {
        read_more();
        begin_document();
        for (;;) {
            if (pos_ == end_ && !read_more()) break;
            if (buffer_[pos_] == '<') {
                if (!markup() && !read_more()) damaged("unclosed token");
            } else {
                text();
            }
        }
        if (depth_ > 0 || !seen_root_) damaged("no element found");
    }

  private:
    char* at(std::size_t offset) { return buffer_.data() + offset; }

    // Keeps what is not consumed and fills the rest of the buffer with more of the
    // document (a token cut by the buffer's end is parsed again from its start, so
    // the buffer must not be handed over in small pieces); false at its end.
    bool read_more()
    {
        if (at_end_) return false;
        const std::size_t kept = end_ - pos_;
        if (pos_ > 0) {
            std::memmove(at(0), at(pos_), kept);
            consumed_ += pos_;
            pos_ = 0;
            end_ = kept;
        }
        if (end_ == buffer_.size()) {
            if (buffer_.size() >= kLongestToken) damaged("a token is longer than 64 MiB");
            buffer_.resize(buffer_.size() * 2);
        }
        const std::size_t before = end_;
        while (end_ < buffer_.size()) {
            const std::size_t got = source_(at(end_), buffer_.size() - end_);
            if (got == 0) {
                at_end_ = true;
                break;
            }
            end_ += got;
        }
        return end_ > before;
    }

    void begin_document()
    {
        while (end_ - pos_ < 4 && read_more()) {
        }
        const auto* b = reinterpret_cast<const Byte*>(at(pos_));
        const std::size_t n = end_ - pos_;
        if (n >= 2 && ((b[0] == 0xFE && b[1] == 0xFF) || (b[0] == 0xFF && b[1] == 0xFE) || b[0] == 0 || b[1] == 0)) {
            throw XmlNotUtf8{};
        }
        if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) pos_ += 3;
        declaration_at_ = consumed_ + pos_;
    }

    // Text up to the next markup, or a long run of it.
    void text()
    {
        char* begin = at(pos_);
        char* end = at(end_);
        // Most text between tags is a few bytes: look at those before calling memchr.
        char* open = begin;
        while (open < end && open - begin < 32 && *open != '<')
            ++open;
        if (open == end || *open != '<') open = static_cast<char*>(std::memchr(open, '<', end - open));
        if (open != nullptr) {
            deliver_text(begin, open, Content::Text);
            pos_ = static_cast<std::size_t>(open - buffer_.data());
            return;
        }
        if (at_end_) {
            deliver_text(begin, end, Content::Text);
            pos_ = end_;
            return;
        }
        char* cut = const_cast<char*>(safe_cut(begin, end));
        if (static_cast<std::size_t>(cut - begin) >= kTextPiece) {
            deliver_text(begin, cut, Content::Text);
            pos_ = static_cast<std::size_t>(cut - buffer_.data());
        }
        read_more();
    }

    void deliver_text(char* begin, char* end, Content kind)
    {
        if (begin == end) return;
        if (depth_ == 0) {
            for (const char* p = begin; p < end; ++p) {
                if (!is_space(*p)) damaged(seen_root_ ? "junk after document element" : "syntax error");
            }
            return;
        }
        char* stop =
            kind == Content::Cdata ? normalise<Content::Cdata>(begin, end) : normalise<Content::Text>(begin, end);
        if (stop != begin) handler_.text(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
    }

    // One piece of markup at pos_; false when it is not wholly in the buffer yet.
    bool markup()
    {
        const std::size_t available = end_ - pos_;
        if (available < 2) return false;
        const char* b = at(pos_);
        switch (b[1]) {
        case '/':
            return end_tag();
        case '?':
            return processing_instruction();
        case '!': {
            constexpr std::string_view kComment = "<!--", kCdata = "<![CDATA[", kDoctype = "<!DOCTYPE";
            const std::string_view head(b, std::min<std::size_t>(available, kCdata.size()));
            if (head.starts_with(kComment)) return comment();
            if (head.starts_with(kCdata)) return cdata();
            if (head.starts_with(kDoctype)) throw FormatError("the XML holds a document type declaration");
            const bool may_grow = kComment.starts_with(head) || kCdata.starts_with(head) || kDoctype.starts_with(head);
            if (head.size() < kCdata.size() && may_grow) return false;
            damaged("syntax error");
        }
        default:
            return start_tag();
        }
    }

    // The first `pattern` at or after `from`, or null when it is not in the buffer.
    char* find(std::size_t from, std::string_view pattern)
    {
        const std::string_view rest(at(from), end_ - from);
        const std::size_t found = rest.find(pattern);
        return found == std::string_view::npos ? nullptr : at(from + found);
    }

    void consume_through(const char* last) { pos_ = static_cast<std::size_t>(last - buffer_.data()) + 1; }

    bool comment()
    {
        char* dashes = find(pos_ + 4, "--");
        if (dashes == nullptr || dashes + 2 >= at(end_)) return false;
        if (dashes[2] != '>') damaged("not well-formed (invalid token)");
        consume_through(dashes + 2);
        return true;
    }

    bool cdata()
    {
        char* close = find(pos_ + 9, "]]>");
        if (close == nullptr) return false;
        if (depth_ == 0) damaged("syntax error");
        deliver_text(at(pos_ + 9), close, Content::Cdata);
        consume_through(close + 2);
        return true;
    }

    bool processing_instruction()
    {
        char* close = find(pos_ + 2, "?>");
        if (close == nullptr) return false;
        char* target = at(pos_ + 2);
        char* p = target;
        while (p < close && kClasses.name_char[static_cast<Byte>(*p)])
            ++p;
        const std::string lowered = ascii_lower(std::string_view(target, static_cast<std::size_t>(p - target)));
        if (lowered == "xml") {
            if (consumed_ + pos_ != declaration_at_) damaged("XML or text declaration not at start of entity");
            check_encoding(std::string_view(p, static_cast<std::size_t>(close - p)));
        }
        consume_through(close + 1);
        return true;
    }

    static void check_encoding(std::string_view declaration)
    {
        const std::size_t key = declaration.find("encoding");
        if (key == std::string_view::npos) return;
        std::size_t i = key + 8;
        while (i < declaration.size() && is_space(declaration[i]))
            ++i;
        if (i >= declaration.size() || declaration[i] != '=') damaged("XML declaration not well-formed");
        ++i;
        while (i < declaration.size() && is_space(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) {
            damaged("XML declaration not well-formed");
        }
        const std::size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string_view::npos) damaged("XML declaration not well-formed");
        std::string name(declaration.substr(i + 1, close - i - 1));
        for (char& c : name)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (name != "utf-8" && name != "us-ascii") throw XmlNotUtf8{};
    }

    // A name at p: answers its end, or fails when none starts there. The name may
    // run to the end of the buffer; the caller then waits for more.
    static char* name_end(char* p, const char* limit)
    {
        if (p >= limit) return p;
        if (!kClasses.name_start[static_cast<Byte>(*p)]) damaged("not well-formed (invalid token)");
        ++p;
        while (p < limit && kClasses.name_char[static_cast<Byte>(*p)])
            ++p;
        return p;
    }

    static char* skip_space(char* p, const char* limit)
    {
        while (p < limit && is_space(*p))
            ++p;
        return p;
    }

    bool end_tag()
    {
        char* const end = at(end_);
        char* const name = at(pos_ + 2);
        char* const name_stop = name_end(name, end);
        char* const close = skip_space(name_stop, end);
        if (close == end) return false;
        if (*close != '>' || name_stop == name) damaged("not well-formed (invalid token)");
        const std::string_view qualified(name, static_cast<std::size_t>(name_stop - name));
        if (depth_ == 0 || open_[depth_ - 1] != qualified) damaged("mismatched tag");
        consume_through(close);
        --depth_;
        handler_.end({}, local_part(qualified));
        return true;
    }

    // Reads the whole start tag before changing a byte of it, so that a tag cut
    // by the buffer's end can be read again once more has arrived.
    bool start_tag()
    {
        char* const end = at(end_);
        char* const name = at(pos_ + 1);
        char* const name_stop = name_end(name, end);
        char* p = name_stop;
        char* close = nullptr;
        bool empty = false;
        spans_.clear();
        for (;;) {
            char* const gap = p;
            p = skip_space(p, end);
            if (p == end) return false;
            if (*p == '>') {
                close = p;
                break;
            }
            if (*p == '/') {
                if (p + 1 == end) return false;
                if (p[1] != '>') damaged("not well-formed (invalid token)");
                close = p + 1;
                empty = true;
                break;
            }
            if (p == gap) damaged("not well-formed (invalid token)");
            AttributeSpan span;
            span.name = p;
            span.name_stop = p = name_end(p, end);
            p = skip_space(p, end);
            if (p == end) return false;
            if (*p != '=') damaged("not well-formed (invalid token)");
            p = skip_space(p + 1, end);
            if (p == end) return false;
            const char quote = *p;
            if (quote != '"' && quote != '\'') damaged("not well-formed (invalid token)");
            span.value = ++p;
            while (p < end && *p != quote) {
                if (*p == '<') damaged("not well-formed (invalid token)");
                ++p;
            }
            if (p == end) return false;
            span.value_stop = p++;
            spans_.push_back(span);
        }

        attributes_.clear();
        for (std::size_t i = 0; i < spans_.size(); ++i) {
            const AttributeSpan& span = spans_[i];
            const std::string_view attribute(span.name, static_cast<std::size_t>(span.name_stop - span.name));
            for (std::size_t k = 0; k < i; ++k) {
                if (attribute == std::string_view(attributes_[2 * k])) damaged("duplicate attribute");
            }
            *normalise<Content::Attribute>(span.value, span.value_stop) = '\0';
            *span.name_stop = '\0';
            attributes_.push_back(span.name);
            attributes_.push_back(span.value);
        }
        attributes_.push_back(nullptr);

        if (depth_ == 0 && seen_root_) damaged("junk after document element");
        seen_root_ = true;
        const std::string_view qualified(name, static_cast<std::size_t>(name_stop - name));
        check_xml_depth(depth_ + 1);
        if (depth_ == open_.size()) open_.emplace_back();
        open_[depth_].assign(qualified);
        ++depth_;
        consume_through(close);
        const std::string_view local = local_part(qualified);
        handler_.start({}, local, attributes_.data());
        if (empty) {
            --depth_;
            handler_.end({}, local);
        }
        return true;
    }

    struct AttributeSpan {
        char *name, *name_stop, *value, *value_stop;
    };

    const XmlByteSource& source_;
    XmlHandler& handler_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::uint64_t consumed_ = 0, declaration_at_ = 0;
    bool at_end_ = false, seen_root_ = false;
    std::vector<std::string> open_; // names of the open elements, outermost first
    std::size_t depth_ = 0;
    std::vector<AttributeSpan> spans_;
    std::vector<const char*> attributes_;
};

} // namespace

void scan_xml(const XmlByteSource& source, XmlHandler& handler)
{
    Scanner(source, handler).run();
}

} // namespace ruvo::sheets
