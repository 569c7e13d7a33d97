/*
 * Returns the mismatch reasons as plain strings, where json_options::invalid_type throws its text,
 * so the caller chooses how to report them.
 */
#include "core/json_reasons.h"

#include "core/json_options.h"

namespace ruvo
{

std::string type_mismatch(const nlohmann::json& value, std::string_view expected)
{
    return "invalid type: " + json_options::describe(value) + ", expected " + std::string(expected);
}

std::string value_mismatch(const nlohmann::json& value, std::string_view expected)
{
    return "invalid value: " + json_options::describe(value) + ", expected " + std::string(expected);
}

} // namespace ruvo
