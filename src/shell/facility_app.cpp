// What the page may ask about the application itself.

#include <string>

#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

// Answers the same value whatever the arguments.
FacilityHandler answer(nlohmann::json value)
{
    return [value = std::move(value)](const FacilityCall& call) { call.ok(value); };
}

std::string webkit_version()
{
    return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

} // namespace

std::vector<FacilityRow> app_facility_rows()
{
    return {
        {"app|version", [](const FacilityCall& call) { call.ok(call.shell.context.version); }},
        {"app|name", [](const FacilityCall& call) { call.ok(call.shell.context.package.name); }},
        {"app|identifier", [](const FacilityCall& call) { call.ok(call.shell.context.identifier); }},
        {"app|shell_version", [](const FacilityCall& call) { call.ok(webkit_version()); }},
        {"app|bundle_type", answer(nullptr)},
        {"app|supports_multiple_windows", answer(true)},
        // No application events reach pages this way; registering is accepted and
        // changes nothing.
        {"app|register_listener", answer(nullptr)},
        {"app|remove_listener", answer(nullptr)},
    };
}

} // namespace ruvo
