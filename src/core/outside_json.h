#pragma once
// JSON text that comes from outside the program: a page's command call, a request
// line of the harness, a settings file. Its nesting is bounded before anything is
// built from it. nlohmann's reader does not recurse, but copying, writing and
// comparing a value do, one stack frame per level: a message nested 100,000 deep
// overflowed the stack of whichever thread touched it next.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo
{

// The deepest nesting of arrays and objects taken. The deepest value the program
// exchanges is a command call around job options with lists of rectangles, under ten
// levels; 64 leaves room for any honest message while keeping every recursion over a
// value to a few kilobytes of stack on any thread.
inline constexpr std::size_t max_json_depth = 64;

// Whether the arrays and objects of the text nest deeper than `limit` (brackets inside
// strings do not count). One pass, no recursion, whether or not the text is JSON.
bool json_nested_deeper_than(std::string_view text, std::size_t limit);

// Parses JSON from outside. Text nested deeper than max_json_depth throws EngineError
// ("JSON nested deeper than 64 levels is refused") before it is parsed; text that is
// not JSON answers a discarded value, as nlohmann's parse without exceptions does.
nlohmann::json parse_outside_json(std::string_view text);

} // namespace ruvo
