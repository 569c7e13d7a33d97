#pragma once
// Whole texts read as decimal integers, the way the programs and files we read write them.

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace ruvo
{

// The text as a decimal integer: digits only, after one optional "+" (or "-" for a signed
// type). Nothing for an empty text, any other character, or a value the type cannot hold.
template <std::integral T> std::optional<T> parse_decimal(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace ruvo
