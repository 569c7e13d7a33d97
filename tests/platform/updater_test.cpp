/*
 * Follows an update from version comparison to the running of an installer. Plain checks of
 * version order and of the update document come first. The fixture then serves such a document and
 * a package over HTTPS, and the steps are chained: check_for_update yields the offer that
 * download_update takes, and the path download_update returns goes to install_update. Failures are
 * compared by their exact text, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include "platform/update_check.h"
#include "platform/update_install.h"
#include "support/error_text.h"
#include "support/https_server.h"
#include "support/minisign_keys.h"
#include "support/scratch_dir.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

using testing::error_text;
using testing::HttpsServer;
using testing::MinisignKeyPair;
using testing::read_file;
using testing::Route;
using testing::ScratchDir;

TEST(Semver, OrdersVersionsAsSemanticVersioningDoes)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.0.0", "1.0.0", 0},
        {"1.10.0", "1.9.9", 1},
        {"1.2.0-beta.1", "1.2.0", -1},
        {"v1.2.0", "1.2.0", 0},
        {"1.2.0+build.7", "1.2.0", 0},
        {"1.2.0-alpha", "1.2.0-alpha.1", -1},
        {"1.2.0-alpha.1", "1.2.0-beta", -1},
        {"1.2.0-beta.2", "1.2.0-beta.11", -1},
        {"2.0.0", "10.0.0", -1},
    };
    // The result is compared for equality, so it has to be exactly -1, 0 or 1 and not just a
    // number of that sign. Numeric parts compare as numbers: beta.2 comes before beta.11, though
    // as text it would come after.
    for (const auto& c : cases)
        EXPECT_EQ(compare_semver(c.a, c.b), c.order) << c.a << " vs " << c.b;
    // A version needs all three numbers. The message repeats the refused text as given, so for
    // empty text it ends right after the colon and blank.
    for (const char* bad : {"1.2", "1.2.x", "", "1..2"})
        EXPECT_EQ(error_text([&] { compare_semver(bad, "1.0.0"); }), std::string("not a version: ") + bad);
}

// Joins the JSON by hand without escaping, so no argument may hold a quote or a backslash; Base64
// text and plain URLs meet that. The one platform offered is linux-x86_64.
std::string document(const std::string& version, const std::string& url, const std::string& signature)
{
    return R"({"version": ")" + version + R"(", "notes": "Faster PDFs", "pub_date": "2026-12-01T10:00:00Z",
               "platforms": {"linux-x86_64": {"url": ")" +
           url + R"(", "signature": ")" + signature + R"("}}})";
}

TEST(UpdateDocument, OffersOnlyANewerVersionOverHttps)
{
    // An equal or older version is no error, just an empty result.
    EXPECT_FALSE(read_update_document(document("1.0.0", "https://x/p.deb", "s"), "linux-x86_64", "1.0.0"));
    EXPECT_FALSE(read_update_document(document("0.9.0", "https://x/p.deb", "s"), "linux-x86_64", "1.0.0"));
    // The signature "s" is no real one, yet an offer comes back: reading the document does not
    // verify signatures.
    const auto offer = read_update_document(document("v1.1.0", "https://x/p.deb", "s"), "linux-x86_64", "1.0.0");
    ASSERT_TRUE(offer);
    // The leading v is gone from the offered version, so v1.1.0 is reported as 1.1.0.
    EXPECT_EQ(offer->version, "1.1.0");
    EXPECT_EQ(offer->notes, "Faster PDFs");
    EXPECT_EQ(offer->url, "https://x/p.deb");

    // The replace call inserts an x before the opening brace, which stops the text from being
    // JSON. The last entry lacks platforms as well as a version, so its message also fixes that
    // the version is looked at first.
    const struct {
        std::string text;
        std::string error;
    } refused[] = {
        {document("1.1.0", "http://x/p.deb", "s"), "the update's package is not offered over HTTPS"},
        {document("1.1.0", "https://x/p.deb", "s").replace(0, 0, "x"),
         "the update server's answer is not an update document"},
        {R"({"version": "1.1.0", "platforms": {"windows-x86_64": {}}})", "the update has no package for this system"},
        {R"({"notes": "no version"})", "the update document names no version"},
    };
    for (const auto& c : refused)
        EXPECT_EQ(error_text([&] { read_update_document(c.text, "linux-x86_64", "1.0.0"); }),
                  "could not check for updates: " + c.error)
            << c.text;
}

// A maker's server on the loopback: the update document and a signed package.
class Updater : public ::testing::Test
{
  protected:
    // Serves the package but no update document, because version and signature differ by test; a
    // test has to call publish before it checks for an update.
    void SetUp() override
    {
        package_ = files_.write("ruvo_1.1.0_amd64.deb", std::string(300000, 'd'));
        config_.endpoints = {server_.url("/document-converter/latest.json")};
        config_.pubkey = key_.public_setting();
        config_.trust.ca_file = server_.ca_file();
        Route route;
        route.body = read_file(package_);
        // A sixth of the 300000 bytes, so that the body goes out in pieces and the progress
        // callback has more than one chunk to report.
        route.chunk = 50000;
        server_.route("GET /ruvo_1.1.0_amd64.deb", route);
    }

    // The document carries the signature in Base64. Publishing again sets the same route anew,
    // which lets one test move from 1.1.0 to 1.0.0; the package URL stays the same whatever the
    // version.
    void publish(const std::string& version, const std::string& signature)
    {
        Route route;
        route.body = document(version, server_.url("/ruvo_1.1.0_amd64.deb"), base64_encode(signature));
        server_.route("GET /document-converter/latest.json", route);
    }

    HttpsServer server_;
    MinisignKeyPair key_;
    ScratchDir files_;
    // Kept apart from files_, so that a check for an empty directory sees only what a download
    // left behind.
    ScratchDir downloads_;
    std::filesystem::path package_;
    UpdaterConfig config_;
};

TEST_F(Updater, ANewerSignedVersionIsDownloadedWithProgressAndInstalled)
{
    publish("1.1.0", key_.sign(package_, "ruvo 1.1.0"));
    const auto offer = check_for_update(config_, "1.0.0");
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->version, "1.1.0");

    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    int chunks = 0;
    // The first callback gets the whole length, which may be unknown and is therefore optional.
    // The second gets the size of each chunk, not a running total, so the test adds them up.
    const auto checked = download_update(config_, *offer, downloads_.path(),
                                         {[&](std::optional<std::uint64_t> length) { total = length; },
                                          [&](std::size_t length) { received += length, ++chunks; }});
    EXPECT_EQ(total, 300000u);
    EXPECT_EQ(received, 300000u);
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(read_file(checked), read_file(package_));

    // The installer is handed the checked package; a stand-in records what it got.
    const auto script = files_.write("installer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // The script writes one argument per line to a file named after itself, which shows that the
    // package's path comes after the fixed arguments.
    install_update(checked, PackageInstaller{script, {"install", "-y"}});
    EXPECT_EQ(read_file(script.string() + ".args"), "install\n-y\n" + checked.string() + "\n");
}

TEST_F(Updater, NothingWronglySignedIsKeptAndNoDowngradeIsOffered)
{
    // A key pair of its own: the signature really is made over this package, but its key is not
    // the one in config_.pubkey.
    const MinisignKeyPair stranger;
    publish("1.1.0", stranger.sign(package_, "ruvo 1.1.0"));
    // The offer is still made, since the signing key is only judged when the package is
    // downloaded.
    const auto offer = check_for_update(config_, "1.0.0");
    ASSERT_TRUE(offer);
    EXPECT_EQ(error_text([&] { download_update(config_, *offer, downloads_.path(), {}); }),
              "the update was signed with another key");
    EXPECT_TRUE(downloads_.names().empty());

    publish("1.0.0", key_.sign(package_, "ruvo 1.0.0"));
    EXPECT_FALSE(check_for_update(config_, "1.0.0"));
    EXPECT_FALSE(check_for_update(config_, "1.2.0"));
}

TEST_F(Updater, ARefusedConsentReadsAsCancelled)
{
    // pkexec exits with 126 when the user dismisses the authentication dialog, and that status
    // alone must give "Cancelled".
    const auto refusing = files_.write("pkexec", "#!/bin/sh\nexit 126\n");
    const auto failing = files_.write("apt", "#!/bin/sh\necho 'E: broken package' >&2\nexit 100\n");
    for (const auto& script : {refusing, failing})
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EXPECT_EQ(error_text([&] { install_update(package_, PackageInstaller{refusing, {}}); }), "Cancelled");
    // Any text the installer wrote to standard error ends the message, without the newline that
    // echo added.
    EXPECT_EQ(error_text([&] {
                  install_update(package_, PackageInstaller{failing, {}});
              }),
              "the update could not be installed: E: broken package");
}

} // namespace
} // namespace ruvo
