/*
 * Decides whether a server's JSON document offers something newer than the current version.
 * check_for_update goes through the configured endpoints in order, collects the body of the first
 * one that answers and hands it to read_update_document, which compares the versions before it
 * looks at the package entry. The comparison parses both texts into three numbers and a list of
 * pre-release identifiers, then walks them from the most significant part down. A document that
 * cannot be used ends in an EngineError worded by unreadable.
 */
#include "platform/update_check.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/outside_json.h"

namespace ruvo
{
namespace
{

// The pre-release identifiers are views into the text given to parse_semver, so a Semver must not
// outlive that text. An empty list means a plain release.
struct Semver {
    std::uint64_t core[3] = {0, 0, 0};
    std::vector<std::string_view> pre;
};

bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Callers pass digits only, so the failure left to catch is a value beyond 64 bits, such as
// 18446744073709551616. It throws instead of wrapping to a small number; `whole` only serves the
// message.
std::uint64_t number_of(std::string_view digits, std::string_view whole)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size())
        throw EngineError::message("not a version: " + std::string(whole));
    return value;
}

// Keeps empty parts and never answers an empty list: "1..2" gives "1", "" and "2". parse_semver
// relies on this to notice missing pieces.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

Semver parse_semver(std::string_view whole)
{
    std::string_view text = whole;
    if (text.starts_with('v')) text.remove_prefix(1);
    // Build metadata goes first because it may hold a dash itself: in "1.2.0+a-b" the dash must
    // not start a pre-release.
    text = text.substr(0, text.find('+'));
    Semver version;
    const std::size_t dash = text.find('-');
    // Only the first dash separates; later ones belong to the identifiers, so "1.2.0-rc-1.4" gives
    // "rc-1" and "4". A trailing dash gives one empty identifier, which is refused.
    if (dash != std::string_view::npos) {
        version.pre = split(text.substr(dash + 1), '.');
        text = text.substr(0, dash);
        for (const std::string_view id : version.pre)
            if (id.empty()) throw EngineError::message("not a version: " + std::string(whole));
    }
    const auto numbers = split(text, '.');
    if (numbers.size() != 3) throw EngineError::message("not a version: " + std::string(whole));
    for (std::size_t i = 0; i < 3; ++i) {
        if (!all_digits(numbers[i])) throw EngineError::message("not a version: " + std::string(whole));
        version.core[i] = number_of(numbers[i], whole);
    }
    return version;
}

int sign_of(auto a, auto b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A list that is empty outranks one that is not, because a release comes after its pre-releases.
// Otherwise the first differing identifier decides: numbers compare by value, so "beta.2" comes
// before "beta.11", and a number comes before a text.
int compare_pre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    if (a.empty() || b.empty()) return sign_of(!a.empty() ? 0 : 1, !b.empty() ? 0 : 1);
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool a_number = all_digits(a[i]);
        const bool b_number = all_digits(b[i]);
        int order = 0;
        if (a_number && b_number)
            order = sign_of(number_of(a[i], a[i]), number_of(b[i], b[i]));
        else if (a_number != b_number)
            order = a_number ? -1 : 1;
        else
            order = sign_of(a[i], b[i]);
        if (order != 0) return order;
    }
    // The shared identifiers are all equal here, so the longer list is the later one: "beta" comes
    // before "beta.1".
    return sign_of(a.size(), b.size());
}

// A value of another type counts as absent, so a number under "version" does not make get throw.
std::optional<std::string> text_field(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

EngineError unreadable(const std::string& reason)
{
    return EngineError::message("could not check for updates: " + reason);
}

} // namespace

int compare_semver(std::string_view a, std::string_view b)
{
    const Semver left = parse_semver(a);
    const Semver right = parse_semver(b);
    for (std::size_t i = 0; i < 3; ++i)
        if (const int order = sign_of(left.core[i], right.core[i]); order != 0) return order;
    return compare_pre(left.pre, right.pre);
}

std::optional<UpdateOffer> read_update_document(std::string_view json_text, std::string_view target,
                                                std::string_view current_version)
{
    nlohmann::json document;
    try {
        document = parse_outside_json(json_text);
    } catch (const EngineError& error) {
        throw unreadable(error.what());
    }
    if (!document.is_object()) throw unreadable("the update server's answer is not an update document");
    const auto version = text_field(document, "version");
    if (!version) throw unreadable("the update document names no version");
    try {
        // An equal or older version ends here, so a missing package for this target is an error
        // only when the version is newer. A malformed current_version also lands in the catch
        // below.
        if (compare_semver(*version, current_version) <= 0) return std::nullopt;
    } catch (const EngineError& error) {
        throw unreadable(error.what());
    }
    const auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object() || !platforms->contains(target))
        throw unreadable("the update has no package for this system");
    // The const operator[] needs an existing key, which the contains check above guarantees.
    const nlohmann::json& entry = (*platforms)[std::string(target)];
    const auto url = entry.is_object() ? text_field(entry, "url") : std::nullopt;
    const auto signature = entry.is_object() ? text_field(entry, "signature") : std::nullopt;
    if (!url || !signature) throw unreadable("the update's package has no address or no signature");
    if (!url->starts_with("https://")) throw unreadable("the update's package is not offered over HTTPS");

    UpdateOffer offer;
    offer.version = version->starts_with('v') ? version->substr(1) : *version;
    offer.current_version = std::string(current_version);
    offer.notes = text_field(document, "notes");
    offer.date = text_field(document, "pub_date");
    offer.url = *url;
    offer.signature = *signature;
    offer.raw_json = std::string(json_text);
    return offer;
}

std::optional<UpdateOffer> check_for_update(const UpdaterConfig& config, std::string_view current_version,
                                            std::stop_token stop)
{
    // Stands when the list is empty; otherwise each failing endpoint overwrites it, and the final
    // error names only the last failure.
    std::string last_reason = "no update address is configured";
    for (const std::string& endpoint : config.endpoints) {
        if (!endpoint.starts_with("https://")) {
            last_reason = "the update address is not HTTPS";
            continue;
        }
        std::string body;
        try {
            http::get_streaming(
                endpoint,
                [&](std::string_view chunk) {
                    body += chunk;
                    // Checked on each piece, so an endless answer is not collected far beyond
                    // 1048576 bytes. HttpError is the type that the catch below turns into a move
                    // to the next endpoint.
                    if (body.size() > 1024 * 1024) throw http::HttpError("the update document is too large");
                },
                stop, config.trust);
        } catch (const http::HttpError& error) {
            last_reason = error.what();
            continue;
        }
        // Outside the try on purpose of control flow: a body that arrived settles the result, and
        // an EngineError from reading it goes to the caller.
        return read_update_document(body, config.target, current_version);
    }
    throw unreadable(last_reason);
}

} // namespace ruvo
