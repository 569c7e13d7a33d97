#pragma once
// Update signing keys made by minisign itself, for the tests of the signature checks.

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace ruvo::testing
{

class MinisignKeyPair
{
  public:
    MinisignKeyPair();
    // The public-key file's text, and its Base64 as the program's settings carry it.
    std::string public_file() const;
    std::string public_setting() const;
    // The text of the signature file minisign makes for the file: its default
    // (prehashed) form, or the legacy one.
    std::string sign(const std::filesystem::path& file, const std::string& trusted_comment, bool legacy = false) const;

  private:
    ScratchDir dir_;
};

} // namespace ruvo::testing
