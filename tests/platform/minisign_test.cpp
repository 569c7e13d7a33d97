/*
 * Checks that update signatures are accepted only for the right key, file and trusted comment. One
 * suite-wide fixture holds a package signed by the maker in both forms and by a stranger, and the
 * tests only read it, changing copies where they need a damaged one. A good signature returns its
 * trusted comment, while a refusal is an error whose text the tests compare word for word.
 */
#include "platform/minisign.h"

#include <gtest/gtest.h>

#include "support/error_text.h"
#include "support/minisign_keys.h"
#include "support/scratch_dir.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::MinisignKeyPair;
using testing::read_file;
using testing::ScratchDir;

// Keys and signatures made by minisign itself: its default (prehashed) form and the
// legacy one.
class Minisign : public ::testing::Test
{
  protected:
    // Runs once before the first test of the suite, so the keys and signatures are made a single
    // time.
    static void SetUpTestSuite()
    {
        fixture_ = new Fixture;
        fixture_->package = fixture_->dir.write("package.deb", std::string(100000, 'p') + "the package");
        fixture_->prehashed = fixture_->maker.sign(fixture_->package, "ruvo 2.0.0");
        fixture_->legacy = fixture_->maker.sign(fixture_->package, "ruvo 2.0.0", true);
        // The same package and comment under a different key, so only the key can be the reason
        // for refusing it.
        fixture_->other = fixture_->stranger.sign(fixture_->package, "ruvo 2.0.0");
    }
    static void TearDownTestSuite() { delete fixture_; }

    struct Fixture {
        ScratchDir dir;
        MinisignKeyPair maker;
        MinisignKeyPair stranger;
        std::filesystem::path package;
        std::string prehashed;
        std::string legacy;
        std::string other;
    };
    static MinisignKey maker() { return read_minisign_key(fixture_->maker.public_setting()); }
    static std::string package() { return read_file(fixture_->package); }

    // Null until SetUpTestSuite has run, so maker() and package() can be called only from within
    // the tests.
    static inline Fixture* fixture_ = nullptr;
};

TEST_F(Minisign, GoodSignaturesInBothFormsPassWithTheirTrustedComment)
{
    for (const std::string& signature : {fixture_->prehashed, fixture_->legacy}) {
        EXPECT_EQ(verify_minisign(maker(), signature, package()), "ruvo 2.0.0");
        // The signature is also accepted when its whole text is wrapped in base64, with the same
        // result.
        EXPECT_EQ(verify_minisign(maker(), base64_encode(signature), package()), "ruvo 2.0.0");
        EXPECT_EQ(verify_minisign_file(maker(), signature, fixture_->package), "ruvo 2.0.0");
    }
    // The key as a file's text and as its bare key line read the same.
    const std::string file = fixture_->maker.public_file();
    // The key file has a comment line first and the key on the second. This cuts after the first
    // line break, and the next line cuts at the one that ends the key.
    const std::string key_line = file.substr(file.find('\n') + 1);
    EXPECT_EQ(read_minisign_key(file).public_key, maker().public_key);
    EXPECT_EQ(read_minisign_key(key_line.substr(0, key_line.find('\n'))).key_id, maker().key_id);
}

TEST_F(Minisign, ChangedFilesCommentsAndKeysAreRefused)
{
    std::string changed = package();
    // Flips the lowest bit of one byte, turning a p into a q. The length stays the same, so only
    // the content can give the change away.
    changed[500] ^= 1;
    std::string comment = fixture_->prehashed;
    // The new text is also ten characters long, so the signature keeps its layout. The package is
    // unchanged in this case, so the refusal must come from checking the comment itself.
    comment.replace(comment.find("ruvo 2.0.0"), 10, "ruvo 9.0.0");
    // Three refusals are kept apart: a signature that cannot be read, one made with another key,
    // and one by the right key that does not fit the data.
    const struct {
        const char* what;
        std::string signature;
        std::string content;
        std::string error;
    } cases[] = {
        {"a changed file", fixture_->prehashed, changed, "the update's signature does not match"},
        {"a changed file, legacy", fixture_->legacy, changed, "the update's signature does not match"},
        {"a changed trusted comment", comment, package(), "the update's signature does not match"},
        {"another key", fixture_->other, package(), "the update was signed with another key"},
        {"no signature", "", package(), "the update's signature is damaged"},
        {"a cut signature", fixture_->legacy.substr(0, 120), package(), "the update's signature is damaged"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_text([&] { verify_minisign(maker(), c.signature, c.content); }), c.error) << c.what;
}

TEST_F(Minisign, AKeyThatIsNoKeyIsRefused)
{
    // An empty setting, a plain word, and base64 that decodes to a comment line followed by a key
    // line of only three characters. All give the same error.
    for (const std::string& key :
         {std::string(), std::string("placeholder"), base64_encode("untrusted comment: x\nRWQ\n")})
        EXPECT_EQ(error_text([&] { read_minisign_key(key); }), "the update key is not a minisign public key") << key;
}

} // namespace
} // namespace ruvo
