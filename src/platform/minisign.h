#pragma once
// Signatures of update packages, in minisign's format: an Ed25519 signature of the
// file (or, in the prehashed form, of its BLAKE2b-512 digest), the signing key's id,
// and a trusted comment bound to the signature by a second, global signature.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo
{

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
};

// Reads a public key: the key line ("RW..."), a public-key file's text, or the Base64
// of that file's text (the form the program's settings carry). Throws
// EngineError::Message "the update key is not a minisign public key" otherwise.
MinisignKey read_minisign_key(std::string_view text);

// Checks `signature` (a signature file's text, or the Base64 of it) over `content`
// against the key, and answers the signature's trusted comment. Throws
// EngineError::Message: "the update's signature is damaged" for a text that is not a
// signature, "the update was signed with another key" for a key id that differs, and
// "the update's signature does not match" when the file or the trusted comment was
// changed.
std::string verify_minisign(const MinisignKey& key, std::string_view signature, std::string_view content);

// The same check over a file's content, read in pieces for the prehashed form. Throws
// EngineError::Io when the file cannot be read.
std::string verify_minisign_file(const MinisignKey& key, std::string_view signature, const std::filesystem::path& file);

} // namespace ruvo
