#pragma once
// Asking the maker's download server whether a newer version exists. The server
// publishes one JSON document:
//   {"version": "1.4.0", "notes": "...", "pub_date": "2026-11-30T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../ruvo_1.4.0_amd64.deb",
//                                   "signature": "<Base64 of the package's .minisig file>"}}}
// Only HTTPS addresses are used, for the document and for the package.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace ruvo
{

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    // The Base64 of the minisign public-key file the packages are signed with.
    std::string pubkey;
    // The entry of "platforms" this build installs.
    std::string target = "linux-x86_64";
    http::TlsTrust trust;
};

struct UpdateOffer {
    std::string version;
    std::string current_version;
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string url;
    std::string signature;
    // The document as the server sent it.
    std::string raw_json;
};

// Semantic-version order of two version texts ("v" prefix allowed): -1, 0 or 1. A
// pre-release ("1.2.0-beta.1") comes before its release; build metadata ("+...") is
// ignored. Throws EngineError::Message "not a version: {text}" for anything else.
int compare_semver(std::string_view a, std::string_view b);

// The newer version the first answering endpoint offers for this build, or nothing
// when it offers none newer than `current_version` (never a downgrade). Throws
// EngineError::Message "could not check for updates: {reason}" when no endpoint
// answers with a readable document.
std::optional<UpdateOffer> check_for_update(const UpdaterConfig& config, std::string_view current_version,
                                            std::stop_token stop = {});

// Reads the server's document (exposed for the tests of its rules).
std::optional<UpdateOffer> read_update_document(std::string_view json_text, std::string_view target,
                                                std::string_view current_version);

} // namespace ruvo
