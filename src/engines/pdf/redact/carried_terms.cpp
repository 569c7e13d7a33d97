#include "engines/pdf/redact/carried_terms.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "engines/pdf/redact/split_words.h"
#include "engines/programs/qpdf.h"
#include "fs/output_space.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::uint64_t matches_in(std::string_view text, const std::vector<std::u32string>& terms)
{
    std::uint64_t count = 0;
    for (const std::u32string& term : terms)
        count += count_matches(text, term);
    return count;
}

std::string hex_bytes(std::string_view hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = hex_digit_value(hex[i]);
        const int low = hex_digit_value(hex[i + 1]);
        if (high < 0 || low < 0) break;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

std::string unescaped_name(std::string_view name)
{
    std::string bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#' && i + 2 < name.size() && hex_digit_value(name[i + 1]) >= 0 &&
            hex_digit_value(name[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_digit_value(name[i + 1]) * 16 + hex_digit_value(name[i + 2])));
            i += 2;
        } else {
            bytes.push_back(name[i]);
        }
    }
    return bytes;
}

// Data that is a picture or a font program: its own bytes hold no text a reader sees,
// and are the largest part of most files.
bool is_opaque_data(const Json& dict)
{
    if (!dict.is_object()) return false;
    const Json subtype = dict.value("/Subtype", Json());
    if (subtype == "/Image" || subtype == "/Type1C" || subtype == "/CIDFontType0C" || subtype == "/OpenType")
        return true;
    if (dict.contains("/Length1")) return true; // a Type 1 or TrueType font program
    // A thumbnail picture names no subtype.
    return dict.contains("/Width") && dict.contains("/Height") && dict.contains("/BitsPerComponent");
}

// A form or a tiling pattern: a content stream of its own.
bool is_drawing(const Json& dict)
{
    return dict.is_object() && (dict.value("/Subtype", Json()) == "/Form" || dict.contains("/PatternType"));
}

// A stream whose data is searched: drawing instructions, whose operators, names and
// numbers are left out, or data (a file, a script, metadata) searched whole.
struct ReachedStream {
    std::string reference;
    bool drawing = false;
};

// The stream a value names, when it is a reference.
std::optional<std::string> named(const Json& value)
{
    if (!is_reference(value)) return std::nullopt;
    return value.get<std::string>();
}

// Everything one page reaches: the matches in its strings and names, the streams
// whose data is to be searched, and which of them are unseen drawings.
class PageReach
{
  public:
    PageReach(const QpdfObjects& objects, const std::unordered_set<std::string>& pages,
              const std::vector<std::u32string>& terms, const std::string& page)
        : objects_(objects), pages_(pages), terms_(terms), page_(page)
    {
        if (const Json* dict = objects_.value(page); dict != nullptr && dict->is_object())
            page_resources_ = dict->value("/Resources", Json());
        follow(page, false);
        while (!queue_.empty()) {
            const std::string reference = std::move(queue_.back());
            queue_.pop_back();
            const Json* target = objects_.value(reference);
            if (target == nullptr) continue;
            visit(*target);
            if (!objects_.is_stream(reference) || is_opaque_data(*target)) continue;
            streams_.push_back({reference, content_.contains(reference) || is_drawing(*target)});
            if (target->value("/PatternType", Json()) == 1) unseen(reference, own_resources(*target));
        }
    }

    std::uint64_t matches() const noexcept { return matches_; }
    const std::vector<ReachedStream>& streams() const noexcept { return streams_; }
    // The unseen drawings with the resources they draw with, in the order met.
    const std::vector<std::pair<std::string, Json>>& unseen() const noexcept { return unseen_; }

  private:
    void visit(const Json& value, bool content = false)
    {
        if (value.is_string()) {
            if (is_reference(value)) {
                follow(value.get<std::string>(), content);
            } else if (!value.get_ref<const std::string&>().starts_with("/")) {
                // Names are the file's own vocabulary (/Type /Page, /Subtype /Link), not its text.
                matches_ += matches_in(json_text(value.get_ref<const std::string&>()), terms_);
            }
        } else if (value.is_object()) {
            for (const auto& [key, item] : value.items()) {
                // A field's other widgets are parts of the pages they are on.
                if (key == "/Kids") continue;
                visit(item, key == "/Contents" || key == "/CharProcs");
            }
            note_glyph_procedures(value);
            note_soft_mask_group(value);
            note_other_appearances(value);
        } else if (value.is_array()) {
            for (const Json& item : value)
                visit(item, content);
        }
    }

    // The value itself, or the object it names.
    const Json& resolved(const Json& value) const
    {
        static const Json none;
        if (!is_reference(value)) return value;
        const Json* target = objects_.value(value.get<std::string>());
        return target == nullptr ? none : *target;
    }

    // The resources a drawing names in its dictionary; the page's, as readers take them,
    // when it names none.
    Json own_resources(const Json& dict) const { return dict.value("/Resources", page_resources_); }

    // A Type 3 font draws each glyph with a procedure of its own, whose names the font's
    // resources resolve.
    void note_glyph_procedures(const Json& font)
    {
        const auto procedures = font.find("/CharProcs");
        if (procedures == font.end()) return;
        const Json& listed = resolved(*procedures);
        if (!listed.is_object()) return;
        const Json resources = own_resources(font);
        for (const auto& [glyph, procedure] : listed.items()) {
            if (const auto reference = named(procedure)) {
                follow(*reference, true);
                unseen(*reference, resources);
            }
        }
    }

    // A soft mask draws its group only to take the mask's shape from it: the words it
    // writes show through what is painted under the mask, never as text.
    void note_soft_mask_group(const Json& state)
    {
        const auto mask = state.find("/SMask");
        if (mask == state.end()) return;
        const Json& dict = resolved(*mask);
        if (!dict.is_object()) return; // /None, or a picture's own mask
        if (const auto group = named(dict.value("/G", Json()))) unseen_appearance(*group);
    }

    // Whether an annotation's normal appearance is kept out of the page's content when
    // its annotations are merged into it: a popup's, and one flagged invisible or hidden.
    bool normal_look_merged(const Json& annotation) const
    {
        if (annotation.value("/Subtype", Json()) == "/Popup") return false;
        constexpr std::int64_t invisible = 1;
        constexpr std::int64_t hidden = 2;
        const auto entry = annotation.find("/F");
        if (entry == annotation.end()) return true;
        const Json& flags = resolved(*entry);
        return !flags.is_number_integer() || (flags.get<std::int64_t>() & (invisible | hidden)) == 0;
    }

    // An annotation shows its normal appearance (for a state dictionary, the state /AS
    // names); the rollover and down ones, and the other states, wait for the pointer, as
    // do a button's rollover and down icons. The page's text takes in none of an
    // annotation whose normal appearance is not merged into it.
    void note_other_appearances(const Json& annotation)
    {
        const bool merged = normal_look_merged(annotation);
        if (const auto look = annotation.find("/MK"); look != annotation.end()) {
            const Json& characteristics = resolved(*look);
            if (characteristics.is_object()) {
                for (const std::string_view icon : {"/I", "/RI", "/IX"}) {
                    if (merged && icon == "/I") continue; // the icon the page shows
                    if (const auto stream = named(characteristics.value(icon, Json()))) unseen_appearance(*stream);
                }
            }
        }
        const auto appearances = annotation.find("/AP");
        if (appearances == annotation.end()) return;
        const Json& modes = resolved(*appearances);
        if (!modes.is_object()) return;
        const Json shown_state = annotation.value("/AS", Json());
        for (const auto& [mode, entry] : modes.items()) {
            const bool shown_mode = merged && mode == "/N";
            if (const auto stream = named(entry); stream && objects_.is_stream(*stream)) {
                if (!shown_mode) unseen_appearance(*stream);
                continue;
            }
            const Json& states = resolved(entry);
            if (!states.is_object()) continue;
            for (const auto& [state, appearance] : states.items()) {
                const auto stream = named(appearance);
                if (stream && !(shown_mode && shown_state == state)) unseen_appearance(*stream);
            }
        }
    }

    void unseen_appearance(const std::string& reference)
    {
        const Json* form = objects_.value(reference);
        if (form != nullptr && objects_.is_stream(reference)) unseen(reference, own_resources(*form));
    }

    void unseen(const std::string& reference, const Json& resources)
    {
        if (unseen_listed_.insert(reference).second) unseen_.emplace_back(reference, resources);
    }

    void follow(const std::string& reference, bool content)
    {
        if (reference != page_ && pages_.contains(reference)) return;
        if (content) content_.insert(reference);
        if (!seen_.insert(reference).second) return;
        const Json* target = objects_.value(reference);
        if (target == nullptr) return;
        if (target->is_object()) {
            const Json type = target->value("/Type", Json());
            if (type == "/Pages" || type == "/Catalog") return;
        }
        queue_.push_back(reference);
    }

    const QpdfObjects& objects_;
    const std::unordered_set<std::string>& pages_;
    const std::vector<std::u32string>& terms_;
    const std::string& page_;
    Json page_resources_;
    std::unordered_set<std::string> seen_;
    std::vector<std::string> queue_;
    std::unordered_set<std::string> content_;
    std::vector<ReachedStream> streams_;
    std::vector<std::pair<std::string, Json>> unseen_;
    std::unordered_set<std::string> unseen_listed_;
    std::uint64_t matches_ = 0;
};

// "12 0 R" as qpdf's --json-object takes it: "12,0".
std::string object_argument(const std::string& reference)
{
    const std::size_t first = reference.find(' ');
    const std::size_t second = reference.find(' ', first + 1);
    return "--json-object=" + reference.substr(0, first) + "," + reference.substr(first + 1, second - first - 1);
}

// What the decoded data of a stream holds.
struct StreamReading {
    std::uint64_t matches = 0;
    bool shows_text = false;
};

// The decoded data of each stream, read by qpdf one stream to a file.
std::unordered_map<std::string, StreamReading> read_streams(const fs::path& input,
                                                            const std::vector<ReachedStream>& streams,
                                                            const std::vector<std::u32string>& terms,
                                                            std::stop_token stop)
{
    std::unordered_map<std::string, StreamReading> readings;
    if (streams.empty()) return readings;
    const WorkDir work;
    // The objects go in a file of arguments: a long document names more than a command line holds.
    std::string objects;
    std::unordered_map<std::string, bool> drawing;
    for (const ReachedStream& stream : streams) {
        objects += object_argument(stream.reference) + "\n";
        drawing.emplace(stream.reference, stream.drawing);
    }
    const fs::path arguments = work.path() / "objects.txt";
    write_text_file(arguments, objects);
    const fs::path data = work.path() / "data";
    fs::create_directory(data);
    const fs::path dump = work.path() / "streams.json";
    std::vector<std::string> args = qpdf_base_args();
    args.insert(args.end(), {"--json=2", "--json-key=qpdf", "--json-stream-data=file",
                             "--json-stream-prefix=" + qpdf_path(data / "s"), "--decode-level=generalized",
                             "@" + qpdf_path(arguments), qpdf_path(input), qpdf_path(dump)});
    run_qpdf(std::move(args), stop);
    try {
        std::ifstream file(dump, std::ios::binary);
        const Json read = Json::parse(file);
        for (const auto& [key, object] : read.at("qpdf").at(1).items()) {
            if (!key.starts_with("obj:") || !object.contains("stream")) continue;
            const Json& stream = object["stream"];
            if (!stream.contains("datafile")) continue;
            const fs::path stored = stream["datafile"].get<std::string>();
            if (stop.stop_requested()) throw EngineError::cancelled();
            const std::string reference = key.substr(4);
            const std::string bytes = read_text_file(stored);
            const bool drawn = drawing[reference];
            readings[reference] = {
                matches_in(drawn ? drawn_strings_and_comments(bytes) : searchable_text(bytes), terms),
                may_show_text(bytes)};
            fs::remove(stored);
        }
    } catch (const Json::exception&) {
        if (folder_out_of_space(work.path())) throw not_enough_space();
        throw EngineError::message("could not read the streams of the PDF");
    }
    return readings;
}

} // namespace

std::string drawn_strings_and_comments(std::string_view data)
{
    std::string text;
    const auto piece = [&](std::string_view bytes) {
        text += searchable_text(bytes);
        text += '\n'; // no term runs from one piece into the next
    };
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '%') {
            const std::size_t end = std::min(data.find_first_of("\r\n", i), data.size());
            piece(data.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '(') {
            std::string bytes;
            int depth = 1;
            for (++i; i < data.size(); ++i) {
                char d = data[i];
                if (d == '\\' && i + 1 < data.size()) {
                    d = data[++i];
                    if (d >= '0' && d <= '7') {
                        int code = d - '0';
                        for (int n = 0; n < 2 && i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7'; ++n)
                            code = code * 8 + (data[++i] - '0');
                        bytes.push_back(static_cast<char>(code));
                    } else if (d == '\r' || d == '\n') {
                        if (d == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i; // a line continued
                    } else {
                        const std::string_view from = "nrtbf", to = "\n\r\t\b\f";
                        const std::size_t escape = from.find(d);
                        bytes.push_back(escape == std::string_view::npos ? d : to[escape]);
                    }
                    continue;
                }
                if (d == '(') ++depth;
                if (d == ')' && --depth == 0) break;
                bytes.push_back(d);
            }
            piece(bytes);
        } else if (c == '<' && i + 1 < data.size() && data[i + 1] != '<') {
            const std::size_t end = std::min(data.find('>', i), data.size());
            std::string digits;
            for (std::size_t k = i + 1; k < end; ++k)
                if (hex_digit_value(data[k]) >= 0) digits.push_back(data[k]);
            if (digits.size() % 2 != 0) digits.push_back('0');
            piece(hex_bytes(digits));
            i = end;
        } else if (c == '<') {
            ++i; // a dictionary's opening "<<"
        }
    }
    return text;
}

std::string searchable_text(std::string_view bytes)
{
    std::string text;
    const bool big_endian = bytes.starts_with("\xFE\xFF");
    if (big_endian || bytes.starts_with("\xFF\xFE")) {
        const std::string_view units = bytes.substr(2);
        append_utf16(text, units.size() / 2, [&](std::size_t i) {
            const auto first = static_cast<unsigned char>(units[2 * i]);
            const auto second = static_cast<unsigned char>(units[2 * i + 1]);
            return static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first);
        });
    } else if (is_valid_utf8(bytes)) {
        text = bytes;
    } else {
        append_latin1(text, bytes);
    }
    return text;
}

std::string json_text(const std::string& value)
{
    const std::string_view view(value);
    if (view.starts_with("u:")) return std::string(view.substr(2));
    if (view.starts_with("b:")) return searchable_text(hex_bytes(view.substr(2)));
    if (view.starts_with("n:/")) return searchable_text(unescaped_name(view.substr(3)));
    if (view.starts_with("/")) return std::string(view.substr(1));
    return {};
}

bool may_show_text(std::string_view drawing)
{
    for (const std::string_view operation : {"Tj", "TJ", "'", "\"", "Do"})
        if (drawing.find(operation) != std::string_view::npos) return true;
    return false;
}

CarriedTerms read_carried_terms(const fs::path& input, const std::vector<std::u32string>& terms, std::stop_token stop)
{
    CarriedTerms carried{QpdfObjects::read(input, stop), {}, {}, {}};
    const QpdfObjects& objects = carried.objects;
    const std::unordered_set<std::string> pages(objects.pages().begin(), objects.pages().end());
    struct Reached {
        std::uint64_t matches;
        std::vector<ReachedStream> streams;
        std::vector<std::pair<std::string, Json>> unseen;
    };
    std::vector<Reached> reaches;
    std::vector<ReachedStream> streams;
    std::unordered_set<std::string> listed;
    for (const std::string& page : objects.pages()) {
        const PageReach reach(objects, pages, terms, page);
        for (const ReachedStream& stream : reach.streams())
            if (listed.insert(stream.reference).second) streams.push_back(stream);
        reaches.push_back({reach.matches(), reach.streams(), reach.unseen()});
    }
    const auto readings = read_streams(input, streams, terms, stop);
    std::unordered_map<std::string, std::size_t> unseen_index;
    for (const Reached& reach : reaches) {
        std::uint64_t count = reach.matches;
        for (const ReachedStream& stream : reach.streams) {
            const auto found = readings.find(stream.reference);
            if (found != readings.end()) count += found->second.matches;
        }
        carried.matches.push_back(count);
        std::vector<std::size_t>& on_page = carried.unseen_on_page.emplace_back();
        for (const auto& [reference, resources] : reach.unseen) {
            // A drawing whose data could not be read is taken to show text.
            const auto found = readings.find(reference);
            const StreamReading reading = found == readings.end() ? StreamReading{0, true} : found->second;
            if (!reading.shows_text && reading.matches == 0) continue;
            const auto [at, added] = unseen_index.emplace(reference, carried.unseen.size());
            if (added) carried.unseen.push_back({reference, resources, reading.matches});
            on_page.push_back(at->second);
        }
    }
    return carried;
}

} // namespace ruvo
