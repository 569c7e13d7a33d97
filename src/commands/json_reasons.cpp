/*
 * Words the reasons for which a JSON argument is refused, by naming what was given and what was
 * expected.
 */
#include "commands/json_reasons.h"

namespace ruvo
{

std::string describe_json(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        return "null";
    case nlohmann::json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        // dump writes the number as JSON does, so type_mismatch of 5 with "a UUID string" gives:
        // invalid type: integer `5`, expected a UUID string.
        return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
        // dump adds the quotes and escapes control characters, so a line break in the text cannot
        // split the message.
        return "string " + value.dump();
    case nlohmann::json::value_t::array:
        return "sequence";
    case nlohmann::json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

std::string type_mismatch(const nlohmann::json& value, std::string_view expected)
{
    return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

std::string value_mismatch(const nlohmann::json& value, std::string_view expected)
{
    return "invalid value: " + describe_json(value) + ", expected " + std::string(expected);
}

}  // namespace ruvo
