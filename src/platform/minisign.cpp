/*
 * Reads minisign keys and signatures and checks them with libsodium. A signature text is first
 * unpacked and tested for its shape and key id; then the content or its digest is verified, and
 * last the trusted comment. The check in memory and the one over a file differ only in how they
 * gather the signed bytes. Failures leave as exceptions, so a returned comment means that both
 * signatures matched.
 */
#include "platform/minisign.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include <sodium.h>

#include "core/error.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// The views point into `text`, which has to outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The file's text: given as it is ("untrusted comment: ..." first) or as its Base64.
std::optional<std::string> file_text(std::string_view text)
{
    if (text.starts_with("untrusted comment:")) return std::string(text);
    std::string compact(text);
    std::erase_if(compact, [](char c) { return c == '\n' || c == '\r' || c == ' '; });
    auto decoded = base64_decode(compact);
    if (decoded && decoded->starts_with("untrusted comment:")) return decoded;
    return std::nullopt;
}

std::optional<std::string> decoded_line(std::string_view line)
{
    return base64_decode(line);
}

void ensure_sodium()
{
    // sodium_init may be called before each check: it answers 1 when the library is already set
    // up, and only a negative value is a failure.
    if (sodium_init() < 0) throw EngineError::message("the signature checker could not start");
}

} // namespace

MinisignKey read_minisign_key(std::string_view text)
{
    std::string_view line = text;
    // Declared out here because `line` may point into it until the key has been decoded.
    std::string file;
    if (auto whole = file_text(text)) {
        file = std::move(*whole);
        const auto lines = lines_of(file);
        line = lines.size() >= 2 ? lines[1] : std::string_view{};
    }
    const auto raw = decoded_line(line);
    // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key; the copies below
    // rely on this size.
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        throw EngineError::message("the update key is not a minisign public key");
    MinisignKey key;
    std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
    std::copy_n(raw->begin() + 10, 32, key.public_key.begin());
    return key;
}

namespace
{

struct ParsedSignature {
    bool prehashed = false;
    std::string body;   // algorithm, key id, signature
    std::string global; // the signature of signature + trusted comment
    std::string comment;
};

ParsedSignature parse_signature(const MinisignKey& key, std::string_view signature)
{
    ensure_sodium();
    const auto damaged = [] { return EngineError::message("the update's signature is damaged"); };
    const auto file = file_text(signature);
    if (!file) throw damaged();
    const auto lines = lines_of(*file);
    if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) throw damaged();
    auto body = decoded_line(lines[1]);
    auto global = decoded_line(lines[3]);
    // The 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the fixed
    // offsets used from here on rely on it.
    if (!body || body->size() != 74 || !global || global->size() != crypto_sign_BYTES) throw damaged();

    ParsedSignature parsed;
    // A view into `body`, so it has to be read before the body is moved away below.
    const std::string_view algorithm = std::string_view(*body).substr(0, 2);
    parsed.prehashed = algorithm == "ED";
    if (!parsed.prehashed && algorithm != "Ed") throw damaged();
    if (std::memcmp(key.key_id.data(), body->data() + 2, key.key_id.size()) != 0)
        throw EngineError::message("the update was signed with another key");
    parsed.body = std::move(*body);
    parsed.global = std::move(*global);
    parsed.comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    return parsed;
}

// Checks the signature over the signed bytes (the content, or its digest in the
// prehashed form), then the trusted comment's.
std::string check_signature(const MinisignKey& key, const ParsedSignature& parsed, std::string_view signed_bytes)
{
    const auto mismatch = [] { return EngineError::message("the update's signature does not match"); };
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(parsed.body.data() + 10);
    if (crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const unsigned char*>(signed_bytes.data()),
                                    signed_bytes.size(), key.public_key.data()) != 0)
        throw mismatch();
    // The global signature covers the 64 signature bytes followed by the comment without its
    // prefix, so a 10-byte comment makes 74 bytes. A comment taken from another signature
    // therefore fails here.
    std::string signed_comment = parsed.body.substr(10, crypto_sign_BYTES) + parsed.comment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(parsed.global.data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.public_key.data()) != 0)
        throw mismatch();
    return parsed.comment;
}

std::string digest_text(crypto_generichash_state& state)
{
    std::string digest(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), digest.size());
    return digest;
}

} // namespace

std::string verify_minisign(const MinisignKey& key, std::string_view signature, std::string_view content)
{
    const ParsedSignature parsed = parse_signature(key, signature);
    if (!parsed.prehashed) return check_signature(key, parsed, content);
    crypto_generichash_state state;
    // No key is passed, so this is plain BLAKE2b with a 64-byte digest, the length the prehashed
    // form signs.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return check_signature(key, parsed, digest_text(state));
}

std::string verify_minisign_file(const MinisignKey& key, std::string_view signature, const std::filesystem::path& file)
{
    // Parsed first, to refuse a damaged signature before the file is read and to know which form
    // to gather.
    const ParsedSignature parsed = parse_signature(key, signature);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EngineError::io_text("could not read " + file.string());
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::string whole;
    std::vector<char> buffer(1 << 16);
    // The last read usually comes up short and sets the fail state, yet gcount still counts its
    // bytes: a file of 100000 bytes arrives as 65536 and then 34464.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(in.gcount()));
        // The plain form signs the content itself, which libsodium takes in one piece, so such a
        // file is held in memory whole.
        if (parsed.prehashed)
            crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
        else
            whole += piece;
    }
    // Reaching the end of the file also stops the loop; bad() marks a real read error.
    if (in.bad()) throw EngineError::io_text("could not read " + file.string());
    return check_signature(key, parsed, parsed.prehashed ? digest_text(state) : whole);
}

} // namespace ruvo
