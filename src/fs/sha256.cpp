/*
 * Wraps an OpenSSL digest context that the constructor starts, update feeds and hex finishes, so
 * one object serves for one digest; sha256_hex runs all three steps for bytes already in memory.
 */
#include "fs/sha256.h"

#include <array>

#include "core/error.h"

namespace ruvo
{

Sha256::Sha256() : context_(EVP_MD_CTX_new())
{
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
        throw EngineError::message("could not start a SHA-256 digest");
    }
}

void Sha256::update(std::string_view bytes)
{
    EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest.data(), &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x0A becomes "0a", and 32 digest bytes give 64 characters.
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes)
{
    Sha256 digest;
    digest.update(bytes);
    return digest.hex();
}

} // namespace ruvo
