/*
 * Reads typed arguments out of a call's JSON and sends the answer through its reply function: JSON
 * text on success, plain text on failure.
 */
#include "shell/facility_call.h"

namespace ruvo
{

void FacilityCall::ok(const nlohmann::json& value) const
{
    reply(true, json_text(value));
}

void FacilityCall::fail(const std::string& text) const
{
    reply(false, text);
}

void FacilityCall::fail_missing(const char* key) const
{
    fail(std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
         " missing required key " + key);
}

std::optional<std::string> FacilityCall::text(const char* key) const
{
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return std::nullopt;
    return args[key].get<std::string>();
}

bool FacilityCall::flag(const char* key) const
{
    return args.is_object() && args.contains(key) && args[key].is_boolean() && args[key].get<bool>();
}

ShellWindow* FacilityCall::target() const
{
    auto label = text("label");
    // A label that is not a string counts as absent and gives the caller's window.
    return label ? shell.find(*label) : &caller;
}

FacilityCall FacilityCall::with_args(const nlohmann::json& other) const
{
    // The new call only refers to `other`, which must outlive it.
    return FacilityCall{shell, caller, command, other, reply};
}

} // namespace ruvo
