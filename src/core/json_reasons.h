#pragma once
// The reasons given when a JSON value is not what a reader expected, in one style:
// "invalid type: string \"true\", expected a boolean".

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo
{

// The value is described as json_options::describe does: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);
std::string value_mismatch(const nlohmann::json& value, std::string_view expected);

} // namespace ruvo
