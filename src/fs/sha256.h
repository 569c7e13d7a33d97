#pragma once
// SHA-256 digests as lower-case hexadecimal text, as download catalogues publish them.

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace ruvo
{

// A digest fed in pieces.
class Sha256
{
  public:
    Sha256();
    void update(std::string_view bytes);
    // The digest of everything fed so far; ends the digest.
    std::string hex();

  private:
    struct ContextDeleter {
        void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
};

// The digest of the bytes.
std::string sha256_hex(std::string_view bytes);

} // namespace ruvo
