/*
 * Asks qpdf for a PDF's objects and for their places in the file, and finds and copies the stored
 * bytes of single streams. One path dumps the objects as JSON, which the QpdfObjects constructor
 * takes apart into pages, trailer, values and reference counts. The other starts with the
 * cross-reference offsets, has stream_data_at check an offset against the file itself, and ends in
 * read_file_bytes. Changes go back through write_updated_pdf as a JSON update. Both paths name
 * objects by the same text, "12 0 R" or "obj:12 0 R", so a key from one can be looked up in the
 * other.
 */
#include "engines/pdf/qpdf_objects.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <utility>

#include "core/error.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/programs/qpdf.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "text/decimal.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Walks arrays and dictionaries to any depth and looks only at values, never at dictionary keys.
// Each mention counts, so ["3 0 R", "3 0 R"] adds two for object 3.
void count_references(const Json& value, std::unordered_map<std::string, std::size_t>& counts)
{
    if (value.is_string()) {
        if (is_reference(value)) ++counts[value.get<std::string>()];
    } else if (value.is_structured()) {
        for (const Json& item : value)
            count_references(item, counts);
    }
}

bool is_pdf_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Up to `limit` bytes of `file` from `offset`; fewer at its end.
std::string bytes_from(std::istream& file, std::uint64_t offset, std::size_t limit)
{
    // An earlier read that ran into the end of the file leaves the stream failed, and seekg would
    // then do nothing.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    std::string bytes(limit, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(limit));
    // After a failed seek gcount is 0, so the result is empty. Callers recognise the end of the
    // file by a result shorter than they asked for.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    return bytes;
}

// Reads an object's header and dictionary up to its stream data, from the start of a
// window of the file; none when they are not all within it.
class StreamHeader
{
  public:
    // Keeps only a view, so the window's text must outlive the reader.
    explicit StreamHeader(std::string_view text) : text_(text) {}

    // The offset of the stream data within the window, after "N G obj", one dictionary,
    // "stream" and its end of line.
    std::optional<std::size_t> data_start(std::uint64_t number, std::uint64_t generation)
    {
        skip_space_and_comments();
        // A missing number compares unequal as well, so this one test covers both a wrong number
        // and none.
        if (next_number() != number) return std::nullopt;
        skip_space_and_comments();
        if (next_number() != generation) return std::nullopt;
        skip_space_and_comments();
        if (!take("obj")) return std::nullopt;
        skip_space_and_comments();
        if (!skip_dictionary()) return std::nullopt;
        while (at_ < text_.size() && is_pdf_space(text_[at_]))
            ++at_;
        if (!take("stream")) return std::nullopt;
        // A carriage return alone is refused: the data could then begin one byte earlier or later.
        if (!take("\r\n") && !take("\n")) return std::nullopt;
        return at_;
    }

  private:
    // Moves on only when the word matches, so a failed attempt can be followed by another at the
    // same place.
    bool take(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    void skip_space_and_comments()
    {
        while (at_ < text_.size()) {
            if (text_[at_] == '%') {
                // Stops before the line end, which the next round passes as white space.
                while (at_ < text_.size() && text_[at_] != '\r' && text_[at_] != '\n')
                    ++at_;
            } else if (is_pdf_space(text_[at_])) {
                ++at_;
            } else {
                return;
            }
        }
    }

    std::optional<std::uint64_t> next_number()
    {
        const std::size_t from = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        // Nineteen digits always fit in 64 bits; no digits at all, or more than nineteen, give
        // none.
        if (at_ == from || at_ - from > 19) return std::nullopt;
        return parse_decimal<std::uint64_t>(text_.substr(from, at_ - from));
    }

    // Past a dictionary and all it holds: strings and comments may hold any brackets.
    bool skip_dictionary()
    {
        if (!take("<<")) return false;
        // Counts the open dictionaries, the outer one included: "<</A<</B 1>>>>" goes 1, 2, 1, 0
        // and ends after the last bracket pair. "<<" has to be tried before the single "<", or a
        // nested dictionary would be taken for a hexadecimal string.
        int depth = 1;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '%') {
                skip_space_and_comments();
            } else if (c == '(') {
                if (!skip_literal_string()) return false;
            } else if (take("<<")) {
                ++depth;
            } else if (take(">>")) {
                if (--depth == 0) return true;
            } else if (c == '<') {
                const std::size_t end = text_.find('>', at_);
                if (end == std::string_view::npos) return false;
                at_ = end + 1;
            } else if (c == '>') {
                return false;
            } else {
                ++at_;
            }
        }
        // The window ended inside the dictionary; stream_data_at may try again with a larger one.
        return false;
    }

    bool skip_literal_string()
    {
        // The caller leaves the position on the opening bracket, so the first round raises the
        // depth to 1. Balanced inner brackets need no escape: "(a(b)c)" goes 1, 2, 1, 0.
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '\\') {
                // An escaped bracket must not change the depth. A backslash as the last byte moves
                // the position past the end, which is harmless only because every caller then
                // gives up without reading further.
                ++at_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The object number and generation of a key ("obj:12 0 R").
std::optional<std::array<std::uint64_t, 2>> key_numbers(std::string_view key)
{
    // is_reference guarantees both spaces, so the searches below cannot fail. For "obj:12 0 R"
    // they find positions 2 and 4 of "12 0 R", giving 12 and 0.
    if (!key.starts_with("obj:") || !is_reference(Json(std::string(key.substr(4))))) return std::nullopt;
    key.remove_prefix(4);
    const std::size_t space = key.find(' ');
    const std::size_t second = key.find(' ', space + 1);
    const auto number = parse_decimal<std::uint64_t>(key.substr(0, space));
    const auto generation = parse_decimal<std::uint64_t>(key.substr(space + 1, second - space - 1));
    if (!number || !generation) return std::nullopt;
    return std::array<std::uint64_t, 2>{*number, *generation};
}

} // namespace

std::unordered_map<std::string, std::uint64_t> parse_object_offsets(std::string_view shown)
{
    // Lines such as "12/0: uncompressed; offset = 29086".
    constexpr std::string_view kStored = ": uncompressed; offset = ";
    std::unordered_map<std::string, std::uint64_t> offsets;
    while (!shown.empty()) {
        const std::size_t end = std::min(shown.find('\n'), shown.size());
        const std::string_view line = shown.substr(0, end);
        // The last line may lack a line end; without the limit the view would be shortened by more
        // than it holds.
        shown.remove_prefix(std::min(end + 1, shown.size()));
        const std::size_t slash = line.find('/');
        const std::size_t stored = line.find(kStored);
        // A slash after the marker would make the length of the generation wrap round below zero.
        if (slash == std::string_view::npos || stored == std::string_view::npos || slash > stored) continue;
        const auto number = parse_decimal<std::uint64_t>(line.substr(0, slash));
        const auto generation = parse_decimal<std::uint64_t>(line.substr(slash + 1, stored - slash - 1));
        const auto offset = parse_decimal<std::uint64_t>(line.substr(stored + kStored.size()));
        if (!number || !generation || !offset) continue;
        // The numbers are written out anew to match qpdf's JSON keys: the line for 12/0 is stored
        // under "obj:12 0 R". The first of two lines for one object wins.
        offsets.emplace(qpdf_object_key(std::to_string(*number) + " " + std::to_string(*generation) + " R"), *offset);
    }
    return offsets;
}

std::unordered_map<std::string, std::uint64_t> qpdf_object_offsets(const fs::path& input, std::stop_token stop)
{
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--show-xref", qpdf_path(input)});
    return parse_object_offsets(run_qpdf(std::move(args), std::move(stop)));
}

std::optional<FileBytes> stream_data_at(std::istream& file, std::string_view key, std::uint64_t object_offset,
                                        std::uint64_t length)
{
    const auto numbers = key_numbers(key);
    if (!numbers) return std::nullopt;
    // Most dictionaries fit the small window; a larger one is read only for those that do not.
    std::optional<std::size_t> start;
    for (const std::size_t window : {std::size_t{4096}, std::size_t{1} << 20}) {
        const std::string header = bytes_from(file, object_offset, window);
        start = StreamHeader(header).data_start((*numbers)[0], (*numbers)[1]);
        // A window that came back short already reached the end of the file, so a larger one would
        // show nothing more.
        if (start || header.size() < window) break;
    }
    // The length comes from the PDF and may be any number, so the sum of offset, header and length
    // is checked before it can wrap round.
    if (!start || length > UINT64_MAX - object_offset - *start) return std::nullopt;
    const FileBytes data{object_offset + *start, length};
    // Two bytes of line end and the nine of "endstream" fit in 16.
    const std::string after = bytes_from(file, data.offset + data.length, 16);
    std::string_view after_data = after;
    // The pair is tested first; taking the carriage return alone would leave the line feed in
    // front of the keyword.
    if (after_data.starts_with("\r\n")) {
        after_data.remove_prefix(2);
    } else if (after_data.starts_with("\n") || after_data.starts_with("\r")) {
        after_data.remove_prefix(1);
    }
    if (!after_data.starts_with("endstream")) return std::nullopt;
    return data;
}

std::string read_file_bytes(const fs::path& file, FileBytes where)
{
    std::ifstream in(file, std::ios::binary);
    // Where size_t has 32 bits, a larger length would be cut down by the cast below.
    if (!in || where.length > SIZE_MAX) throw EngineError::io_text("could not read " + file.string());
    std::string bytes = bytes_from(in, where.offset, static_cast<std::size_t>(where.length));
    if (bytes.size() != where.length) throw EngineError::io_text("could not read " + file.string());
    return bytes;
}

bool is_reference(const Json& value)
{
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    const std::size_t first = text.find(' ');
    if (first == std::string::npos || !text.ends_with(" R")) return false;
    const std::size_t second = text.find(' ', first + 1);
    // The second space must be the one before the "R". In "12 0 R" that is position 4 of 6
    // characters; "12 R" has no second space and a longer text has it too early.
    if (second != text.size() - 2) return false;
    return parse_decimal<std::uint64_t>(std::string_view(text).substr(0, first)).has_value() &&
           parse_decimal<std::uint64_t>(std::string_view(text).substr(first + 1, second - first - 1)).has_value();
}

std::string qpdf_object_key(const std::string& reference)
{
    return "obj:" + reference;
}

void write_updated_pdf(const fs::path& input, const Json& update, const fs::path& output, std::stop_token stop)
{
    // Has to stay in scope until qpdf has ended, since qpdf reads the update from this folder.
    const WorkDir work;
    const fs::path file = work.path() / "update.json";
    write_text_file(file, update.dump());
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {qpdf_path(input), qpdf_update_arg(file), qpdf_path(output)});
    run_qpdf(std::move(args), std::move(stop));
}

QpdfObjects QpdfObjects::read(const fs::path& input, std::stop_token stop)
{
    const WorkDir work;
    const fs::path dump = work.path() / "objects.json";
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--json=2", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=none",
                             qpdf_path(input), qpdf_path(dump)});
    run_qpdf(std::move(args), std::move(stop));
    try {
        std::ifstream file(dump, std::ios::binary);
        // An empty or cut-off dump throws here and reaches the handler below. A dump of the wrong
        // shape leaves the constructor as an EngineError, which passes the handler by.
        return QpdfObjects(Json::parse(file));
    } catch (const Json::exception&) {
        // qpdf can end as if all went well after its writes failed on a full disk.
        if (folder_out_of_space(work.path())) throw not_enough_space();
        throw EngineError::message("could not read the objects of the PDF");
    }
}

QpdfObjects::QpdfObjects(Json dump)
{
    try {
        for (const Json& page : dump.at("pages"))
            pages_.push_back(page.at("object").get<std::string>());
        Json& qpdf = dump.at("qpdf");
        header_ = std::move(qpdf.at(0));
        for (auto& [key, object] : qpdf.at(1).items()) {
            // Must come before the values are moved out below, or nothing would be left to count.
            // The "pages" list is not counted, only mentions within the objects and the trailer.
            count_references(object, references_);
            if (key == "trailer") trailer_ = object.value("value", Json());
            if (!key.starts_with("obj:")) continue;
            Entry entry;
            if (object.contains("stream")) {
                entry.value = std::move(object["stream"]["dict"]);
                entry.stream = true;
            } else {
                // An entry without "value" is stored as JSON null, so value() then returns a
                // pointer to null JSON rather than a null pointer.
                entry.value = std::move(object["value"]);
            }
            objects_.emplace(key.substr(4), std::move(entry));
        }
    } catch (const Json::exception&) {
        throw EngineError::message("could not read the objects of the PDF");
    }
}

// The pointer leads into this object's own map and must not be used after the object is gone.
const Json* QpdfObjects::value(const std::string& reference) const
{
    const auto found = objects_.find(reference);
    return found == objects_.end() ? nullptr : &found->second.value;
}

bool QpdfObjects::is_stream(const std::string& reference) const
{
    const auto found = objects_.find(reference);
    return found != objects_.end() && found->second.stream;
}

// An object nobody names gives 0. More than 1 means that a change to it shows in several places,
// or several times in one.
std::size_t QpdfObjects::references_to(const std::string& reference) const
{
    const auto found = references_.find(reference);
    return found == references_.end() ? 0 : found->second;
}

} // namespace ruvo
