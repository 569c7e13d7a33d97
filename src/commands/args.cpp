/*
 * Turns the JSON payload of a command into typed values, one key at a time. The readers of
 * mandatory keys go through required, then check the JSON type without converting, so the number 1
 * is not accepted as a string or a boolean. The first mismatch throws an ArgError built by
 * invalid, which ends the command.
 */
#include "commands/args.h"

#include <array>

#include "core/json_options.h"
#include "core/json_reasons.h"

namespace ruvo
{

ArgError Args::invalid(std::string_view key, std::string_view reason) const
{
    return ArgError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason));
}

// The reference points into the payload, which must outlive its use. A payload that is not an
// object is reported as a missing key.
const nlohmann::json& Args::required(std::string_view key) const
{
    if (payload_.is_object()) {
        const auto found = payload_.find(key);
        if (found != payload_.end()) return *found;
    }
    throw invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

std::string Args::string(std::string_view key) const
{
    const auto& found = required(key);
    if (!found.is_string()) throw invalid(key, type_mismatch(found, "a string"));
    return found.get<std::string>();
}

// One item that is not a string refuses the whole list; an empty array gives an empty list.
std::vector<std::string> Args::paths(std::string_view key) const
{
    const auto& found = required(key);
    if (!found.is_array()) throw invalid(key, type_mismatch(found, "a sequence"));
    std::vector<std::string> out;
    out.reserve(found.size());
    for (const auto& item : found) {
        if (!item.is_string()) throw invalid(key, type_mismatch(item, "a string"));
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::optional<std::string> Args::optional_path(std::string_view key) const
{
    if (!payload_.is_object()) return std::nullopt;
    const auto found = payload_.find(key);
    if (found == payload_.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw invalid(key, type_mismatch(*found, "a string"));
    return found->get<std::string>();
}

bool Args::boolean(std::string_view key) const
{
    const auto& found = required(key);
    if (!found.is_boolean()) throw invalid(key, type_mismatch(found, "a boolean"));
    return found.get<bool>();
}

std::int64_t Args::integer(std::string_view key) const
{
    const auto& found = required(key);
    if (!found.is_number_integer()) throw invalid(key, type_mismatch(found, "an integer"));
    // The JSON library also counts unsigned numbers as integers. 9223372036854775808, one above
    // INT64_MAX, would turn negative in the conversion below, so it is refused here.
    if (found.is_number_unsigned() && found.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
        throw invalid(key, value_mismatch(found, "an integer"));
    }
    return found.get<std::int64_t>();
}

const nlohmann::json& Args::value(std::string_view key) const
{
    return required(key);
}

JobKind Args::job_kind(std::string_view key) const
{
    const auto& found = required(key);
    if (!found.is_string()) throw invalid(key, type_mismatch(found, "enum JobKind"));
    const auto name = found.get<std::string>();
    if (auto kind = job_kind_from_name(name)) return *kind;
    // Reached for an unknown name: the known names are collected so that the error can list them.
    std::array<std::string_view, job_kinds.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = job_kinds[i].name;
    throw invalid(key, json_options::unknown_variant_text(name, names));
}

} // namespace ruvo
