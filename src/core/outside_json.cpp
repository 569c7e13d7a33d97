/*
 * A single left-to-right scan measures bracket depth before nlohmann parses anything, so text that
 * nests too deeply costs no tree building.
 */
#include "core/outside_json.h"

#include <string>

#include "core/error.h"

namespace ruvo
{

bool json_nested_deeper_than(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    // With limit 1, `[{"a":"]"}]` answers true at the brace, where depth reaches 2; with limit 2
    // the quoted bracket is skipped and the answer is false.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Depth exactly at the limit passes.
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

nlohmann::json parse_outside_json(std::string_view text)
{
    if (json_nested_deeper_than(text, max_json_depth)) {
        throw EngineError::message("JSON nested deeper than " + std::to_string(max_json_depth) + " levels is refused");
    }
    return nlohmann::json::parse(text, nullptr, false);
}

} // namespace ruvo
