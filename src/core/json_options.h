#pragma once
// Reading option objects from JSON with one error text per fault, worded the way
// the interface already understands: "missing field `x`", "invalid type: ...,
// expected ...", "invalid value: ...", "unknown variant `x`, expected one of ...".
// Unknown keys are ignored at every level and an optional key set to null is absent.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace ruvo::json_options
{

// Throws EngineError::InvalidOptions with the text.
[[noreturn]] void fail(std::string text);
[[noreturn]] void invalid_type(const nlohmann::json& value, std::string_view expected);

// "integer `3`", "floating point `2.0`", "string \"a\"", "sequence", "map", "null"...
std::string describe(const nlohmann::json& value);

std::uint8_t read_u8(const nlohmann::json& value);
std::uint16_t read_u16(const nlohmann::json& value);
std::uint32_t read_u32(const nlohmann::json& value);
std::uint64_t read_u64(const nlohmann::json& value);
std::int32_t read_i32(const nlohmann::json& value);
// Any JSON number, rounded to the nearest 32-bit float (out of range: infinite).
float read_f32(const nlohmann::json& value);
// Any JSON number.
double read_f64(const nlohmann::json& value);
bool read_bool(const nlohmann::json& value);
std::string read_text(const nlohmann::json& value);
const nlohmann::json::array_t& read_array(const nlohmann::json& value);

// The index of the name in `names`; `what` names the type for a value that is no string.
std::size_t read_variant(const nlohmann::json& value, std::span<const std::string_view> names, std::string_view what);
std::size_t variant_index(std::string_view name, std::span<const std::string_view> names);
// "unknown variant `x`, expected one of `a`, `b`": the refusal of a name not in `names`.
std::string unknown_variant_text(std::string_view name, std::span<const std::string_view> names);

template <typename Enum, std::size_t N>
Enum read_enum(const nlohmann::json& value, const std::array<std::string_view, N>& names, std::string_view what)
{
    return static_cast<Enum>(read_variant(value, names, what));
}

// How a record may also come as the array of its field values, each field at the
// position of its key, and how an array of the wrong length is refused with
// "invalid length N, expected ...". A record without a name (the members of a variant
// after its kind) counts only its elements: "expected 5 elements".
struct ArrayForm {
    enum class Length {
        // Up to one element per key. A longer array: "expected fewer elements in array";
        // a required field past the end: "expected {name} with {keys} elements".
        Leading,
        // One element per key: "expected {name} with {keys} elements".
        Exact,
        // From `fewest` (at least one) up to one element per key:
        // "expected {name} with {fewest} to {keys} elements".
        Range,
        // From one up to one element per key: "expected {name} with at most {keys} elements".
        AtMost,
    };
    Length length = Length::Leading;
    std::size_t fewest = 0;

    static constexpr ArrayForm leading() { return {Length::Leading, 0}; }
    static constexpr ArrayForm exact() { return {Length::Exact, 0}; }
    static constexpr ArrayForm range(std::size_t fewest) { return {Length::Range, fewest}; }
    static constexpr ArrayForm at_most() { return {Length::AtMost, 1}; }
};

// While one lives, the keys of every object read through Fields on this thread are
// noted, and which of them a reader asked for: the tests that the page sends only keys
// the readers know, and every key they ask for, use it. Without one, reading notes nothing.
class KeyWatch
{
  public:
    // One per object, however many readers read it.
    struct Record {
        const nlohmann::json* object;
        // As the first reader named it (e.g. "struct PageEdit").
        std::string name;
        std::vector<std::string> keys;
        // In the order the readers asked, sent or not.
        std::vector<std::string> asked;
    };

    KeyWatch();
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    // The keys of the objects read that no reader asked for, each as "{record}.{key}".
    std::vector<std::string> unread_keys() const;
    const std::vector<Record>& records() const { return records_; }

  private:
    friend class Fields;
    std::vector<Record> records_;
};

// The fields of one record: a JSON object read by key, or, given its keys in their
// order and an ArrayForm, also an array read by position.
class Fields
{
  public:
    // Refuses a value that is not an object, naming `expected` (e.g. "struct PageEdit").
    Fields(const nlohmann::json& value, std::string_view expected);
    // Also takes an array of the field values in the order of `keys`, refusing one of
    // the wrong length; `keys` must outlive the Fields.
    Fields(const nlohmann::json& value, std::string_view expected, std::span<const std::string_view> keys,
           ArrayForm form);

    // The key's value; "missing field `key`" when it is absent (in the array form, the
    // refusal of the array's length).
    const nlohmann::json& required(std::string_view key) const;
    // The key's value, or nullptr when it is absent or null.
    const nlohmann::json* optional(std::string_view key) const;
    // The key's value as given, null included, or nullptr when it is absent.
    const nlohmann::json* given(std::string_view key) const;

    template <typename Read>
    auto optional(std::string_view key, Read read) const
        -> std::optional<decltype(read(std::declval<const nlohmann::json&>()))>
    {
        if (const nlohmann::json* value = optional(key)) return read(*value);
        return std::nullopt;
    }
    template <typename T, typename Read> T with_default(std::string_view key, T fallback, Read read) const
    {
        if (const nlohmann::json* value = optional(key)) return read(*value);
        return fallback;
    }
    // The same for a key that is not optional: only an absent key takes the default, and
    // null is read like any other value (and so refused as the wrong type).
    template <typename T, typename Read> T with_non_null_default(std::string_view key, T fallback, Read read) const
    {
        if (const nlohmann::json* value = given(key)) return read(*value);
        return fallback;
    }

  private:
    [[noreturn]] void refuse_length() const;
    void watch_keys();
    void note_asked(std::string_view key) const;

    const nlohmann::json& value_;
    std::string_view name_;
    std::span<const std::string_view> keys_;
    ArrayForm form_;
    // The thread's KeyWatch, if one is on, and this object's record in it.
    KeyWatch* watch_ = nullptr;
    std::size_t record_ = 0;
};

// Runs `read`, handing its InvalidOptions refusal on as std::invalid_argument with the
// same text: the form in which a command argument's reader gives its reason.
template <typename Read> auto as_argument_reason(Read read)
{
    try {
        return read();
    } catch (const EngineError& error) {
        throw std::invalid_argument(error.payload());
    }
}

} // namespace ruvo::json_options

namespace ruvo
{

// A JSON string taken as a path unchanged; any other value is an "invalid type" InvalidOptions.
std::filesystem::path deserialize_path(const nlohmann::json& value);

} // namespace ruvo
