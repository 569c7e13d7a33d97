/*
 * Turns parsed JSON into typed option values, or throws an InvalidOptions error whose text says
 * what was found and what was expected. The scalar readers check the JSON type before the range.
 * Fields wraps one record, read by key or by array position, and its other lookups all go through
 * given(). While a KeyWatch lives on the thread, Fields also notes which keys an object has and
 * which were asked for. Fields keeps references and views, so the JSON value, the name and the key
 * list must outlive it.
 */
#include "core/json_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/error.h"

namespace ruvo::json_options
{
namespace
{

using nlohmann::json;

std::string float_text(double number)
{
    // Handled first so that the spelling of these values does not depend on std::to_chars.
    if (std::isnan(number)) return "NaN";
    if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    std::string text(buffer, end);
    // std::to_chars writes the shortest text that reads back as the same double, so 2.0 comes out
    // as "2". The added ".0" keeps it from looking like an integer in the message; "1.5" and
    // "1e+30" stay as they are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::uint64_t read_unsigned(const json& value, std::uint64_t max, std::string_view type)
{
    // True for signed and unsigned integers but not for floats, so 3.0 is refused as the wrong
    // type even though it is a whole number.
    if (!value.is_number_integer()) invalid_type(value, type);
    // The sign must be tested before the value is read as unsigned: -1 would turn into
    // 18446744073709551615, which read_u64 would accept.
    const bool negative = !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
    if (negative || value.get<std::uint64_t>() > max)
        fail("invalid value: " + describe(value) + ", expected " + std::string(type));
    return value.get<std::uint64_t>();
}

} // namespace

void fail(std::string text)
{
    throw EngineError::invalid_options(std::move(text));
}

void invalid_type(const json& value, std::string_view expected)
{
    fail("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

std::string describe(const json& value)
{
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_unsigned:
        return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case json::value_t::number_integer:
        return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case json::value_t::number_float:
        return "floating point `" + float_text(value.get<double>()) + "`";
    case json::value_t::string:
        // dump adds the quotes and escapes. The replace handler turns invalid UTF-8 into U+FFFD;
        // the default one would throw, and the refusal being worded would be lost to a different
        // exception.
        return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::uint8_t read_u8(const json& value)
{
    return static_cast<std::uint8_t>(read_unsigned(value, std::numeric_limits<std::uint8_t>::max(), "u8"));
}

std::uint16_t read_u16(const json& value)
{
    return static_cast<std::uint16_t>(read_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16"));
}

std::uint32_t read_u32(const json& value)
{
    return static_cast<std::uint32_t>(read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32"));
}

std::uint64_t read_u64(const json& value)
{
    return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

std::int32_t read_i32(const json& value)
{
    if (!value.is_number_integer()) invalid_type(value, "i32");
    // Each storage form is compared in its own signedness. Read as signed, 18446744073709551615
    // would become -1 and seem to fit.
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                          : value.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) fail("invalid value: " + describe(value) + ", expected i32");
    return static_cast<std::int32_t>(value.get<std::int64_t>());
}

double read_f64(const json& value)
{
    if (!value.is_number()) invalid_type(value, "f64");
    return value.get<double>();
}

float read_f32(const json& value)
{
    if (!value.is_number()) invalid_type(value, "f32");
    const double number = value.get<double>();
    // Narrowing a double beyond the float range is undefined; such a value is simply infinite.
    constexpr double kMax = std::numeric_limits<float>::max();
    // A number too large for a float is not refused here: 1e39 comes back as infinity, which
    // within() counts as outside every range.
    if (number > kMax) return std::numeric_limits<float>::infinity();
    if (number < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(number);
}

bool read_bool(const json& value)
{
    if (!value.is_boolean()) invalid_type(value, "a boolean");
    return value.get<bool>();
}

std::string read_text(const json& value)
{
    if (!value.is_string()) invalid_type(value, "a string");
    return value.get<std::string>();
}

const json::array_t& read_array(const json& value)
{
    if (!value.is_array()) invalid_type(value, "a sequence");
    // Refers to the array inside the value without copying it, so the value must outlive the
    // result.
    return value.get_ref<const json::array_t&>();
}

// Finds the name by exact, case-sensitive comparison. read_enum casts the resulting position
// straight to the enum, so the list must follow the enumerators' values, starting at 0.
std::size_t variant_index(std::string_view name, std::span<const std::string_view> names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    fail(unknown_variant_text(name, names));
}

std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names)
{
    std::string text = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += "`" + std::string(names[i]) + "`";
    }
    return text;
}

std::size_t read_variant(const json& value, std::span<const std::string_view> names, std::string_view what)
{
    if (!value.is_string()) invalid_type(value, what);
    return variant_index(value.get_ref<const std::string&>(), names);
}

namespace
{
// One pointer per thread: a watch sees only the reads made on the thread that created it, and only
// one can be registered there at a time.
thread_local KeyWatch* key_watch = nullptr;
} // namespace

KeyWatch::KeyWatch()
{
    key_watch = this;
}

KeyWatch::~KeyWatch()
{
    key_watch = nullptr;
}

// Compares the keys each object had with those asked for. If "struct PageEdit" came with "a" and
// "b" and only "a" was asked for, the result is "struct PageEdit.b". Keys asked for but not sent
// are not listed.
std::vector<std::string> KeyWatch::unread_keys() const
{
    std::vector<std::string> unread;
    for (const Record& record : records_) {
        for (const std::string& key : record.keys) {
            if (std::ranges::find(record.asked, key) == record.asked.end()) unread.push_back(record.name + "." + key);
        }
    }
    return unread;
}

Fields::Fields(const json& value, std::string_view expected) : value_(value), name_(expected)
{
    if (!value.is_object()) invalid_type(value, expected);
    watch_keys();
}

void Fields::watch_keys()
{
    if (key_watch == nullptr) return;
    // The pointer is kept for later lookups, so a Fields made under a watch must not outlive it.
    watch_ = key_watch;
    auto& records = watch_->records_;
    // Objects are told apart by address, so that several readers of one object share a record. The
    // JSON must therefore stay in place while the watch lives.
    const auto found = std::ranges::find(records, &value_, &KeyWatch::Record::object);
    // An index, not a pointer, because records_ may reallocate as further objects are added. When
    // nothing was found it equals the current size, which is where the push_back below puts the
    // new record.
    record_ = static_cast<std::size_t>(found - records.begin());
    if (found != records.end()) {
        // A reader may have no name for its record; the first later reader that has one supplies
        // it.
        if (found->name.empty()) found->name = name_;
        return;
    }
    KeyWatch::Record record{&value_, std::string(name_), {}, {}};
    for (const auto& [key, _] : value_.items())
        record.keys.push_back(key);
    records.push_back(std::move(record));
}

void Fields::note_asked(std::string_view key) const
{
    if (watch_ == nullptr) return;
    std::vector<std::string>& asked = watch_->records_[record_].asked;
    if (std::ranges::find(asked, key) == asked.end()) asked.emplace_back(key);
}

Fields::Fields(const json& value, std::string_view expected, std::span<const std::string_view> keys, ArrayForm form)
    : value_(value), name_(expected), keys_(keys), form_(form)
{
    // An object is read by key just as in the other constructor. Only this branch calls
    // watch_keys, so records given as arrays are never noted.
    if (!value.is_array()) {
        if (!value.is_object()) invalid_type(value, expected);
        watch_keys();
        return;
    }
    const std::size_t length = value.size();
    const bool too_long = length > keys.size();
    // A short array, even an empty one, passes here in the Leading form; required() refuses it
    // later if a field it needs lies past the end.
    if (form.length == ArrayForm::Length::Leading) {
        if (too_long) fail("invalid length " + std::to_string(length) + ", expected fewer elements in array");
    } else if (too_long || length < std::max<std::size_t>(form.fewest, 1) ||
               (form.length == ArrayForm::Length::Exact && length != keys.size())) {
        refuse_length();
    }
}

// Words the refusal from the form's limits. Three elements under range(4) with six keys and the
// name "struct X" give "invalid length 3, expected struct X with 4 to 6 elements"; with an empty
// name it reads "expected 4 to 6 elements".
void Fields::refuse_length() const
{
    const std::string keys = std::to_string(keys_.size());
    std::string count;
    switch (form_.length) {
    case ArrayForm::Length::Leading:
    case ArrayForm::Length::Exact:
        count = keys;
        break;
    case ArrayForm::Length::Range:
        count = std::to_string(form_.fewest) + " to " + keys;
        break;
    case ArrayForm::Length::AtMost:
        count = "at most " + keys;
        break;
    }
    const std::string expected = name_.empty() ? count : std::string(name_) + " with " + count;
    fail("invalid length " + std::to_string(value_.size()) + ", expected " + expected + " elements");
}

const json* Fields::given(std::string_view key) const
{
    // Noted before the lookup, so that a key which is absent still counts as asked for.
    note_asked(key);
    if (value_.is_object()) {
        const auto found = value_.find(key);
        return found == value_.end() ? nullptr : &*found;
    }
    // A key that is not in the list gets the position keys_.size(). The constructor refuses arrays
    // longer than the list, so that position is always past the end and yields nullptr.
    const auto position = static_cast<std::size_t>(std::find(keys_.begin(), keys_.end(), key) - keys_.begin());
    return position < value_.size() ? &value_[position] : nullptr;
}

const json& Fields::required(std::string_view key) const
{
    // A null counts as present here and is passed on, leaving the reader that takes it to refuse
    // the type.
    if (const json* found = given(key)) return *found;
    if (value_.is_array()) refuse_length();
    fail("missing field `" + std::string(key) + "`");
}

const json* Fields::optional(std::string_view key) const
{
    const json* found = given(key);
    return found == nullptr || found->is_null() ? nullptr : found;
}

} // namespace ruvo::json_options

namespace ruvo
{

std::filesystem::path deserialize_path(const nlohmann::json& value)
{
    if (!value.is_string()) json_options::invalid_type(value, "path string");
    return std::filesystem::path(value.get<std::string>());
}

} // namespace ruvo
