/*
 * Runs the minisign tool on a key pair in a scratch folder that belongs to the object, and hands
 * keys and signatures back as text.
 */
#include "support/minisign_keys.h"

#include "support/tools.h"
#include "text/base64.h"

namespace ruvo::testing
{

MinisignKeyPair::MinisignKeyPair()
{
    // -W makes a secret key without a password, so neither this nor sign() has to ask for one.
    checked_tool("minisign", {"-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
}

std::string MinisignKeyPair::public_file() const
{
    return read_file(dir_ / "key.pub");
}

std::string MinisignKeyPair::public_setting() const
{
    return base64_encode(public_file());
}

std::string MinisignKeyPair::sign(const std::filesystem::path& file, const std::string& trusted_comment,
                                  bool legacy) const
{
    // Each call reuses this file; earlier signatures live on only in the strings returned.
    const std::filesystem::path out = dir_ / "last.minisig";
    std::vector<std::string> args{
        "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(), "-x", out.string(), "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    checked_tool("minisign", args);
    return read_file(out);
}

} // namespace ruvo::testing
