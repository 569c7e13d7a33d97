/*
 * Runs the report flush against a local HTTPS server and a scratch folder of crash files, and
 * checks what was posted, deleted and answered. One flush takes at most ten files in name order,
 * which is also time order. A file goes once it has been sent, or unsent when reports are off, and
 * the first failure ends the flush with the rest kept. Error reports use the same route but are
 * posted one by one, and their failures reach the caller.
 */
#include "crash/reports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/error.h"
#include "support/https_server.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using ::testing::HasSubstr;
using testing::HttpsServer;
using testing::Route;
using testing::ScratchDir;

class CrashReportsTest : public ::testing::Test
{
  protected:
    CrashReportsTest()
    {
        server_.route("POST /api/crash", Route{});
        // The zero padding keeps name order equal to number order: 9 becomes
        // 20260101-000009.000.txt, which sorts before 20260101-000010.000.txt.
        for (int i = 0; i < 12; ++i) {
            crashes_.write("20260101-0000" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".000.txt",
                           "panic " + std::to_string(i));
        }
        // Not crash files: left alone by every flush.
        crashes_.write(".txt", "hidden");
        crashes_.write("20250101-000000.000.TXT", "capitals");
        crashes_.write("notes.log", "other");
    }

    ReportEndpoint endpoint() const { return {server_.url("/"), {server_.ca_file()}}; }
    std::vector<std::string> sent_messages() const
    {
        std::vector<std::string> messages;
        for (const auto& post : server_.posts())
            messages.push_back(nlohmann::json::parse(post.body).at("message"));
        return messages;
    }

    HttpsServer server_;
    ScratchDir crashes_;
    // Kept in sorted order, because the tests compare it directly with names().
    const std::vector<std::string> others_ = {".txt", "20250101-000000.000.TXT", "notes.log"};
};

TEST_F(CrashReportsTest, TwelveFilesAreSentAsTenThenTwoOldestFirst)
{
    EXPECT_EQ(flush_crash_reports(crashes_.path(), true, endpoint()), 10u);
    std::vector<std::string> expected;
    for (int i = 0; i < 10; ++i)
        expected.push_back("panic " + std::to_string(i));
    EXPECT_EQ(sent_messages(), expected);
    auto left = others_;
    left.insert(left.end(), {"20260101-000010.000.txt", "20260101-000011.000.txt"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(crashes_.names(), left);

    const auto post = server_.posts().front();
    EXPECT_EQ(post.path, "/api/crash");
    EXPECT_EQ(post.content_type, "application/json");
    // The message is the file's text as it stands, and the keys come in alphabetical order, as
    // nlohmann::json writes them by default.
    EXPECT_EQ(post.body, R"({"app":"docs","kind":"crash","message":"panic 0","os":"linux","version":"1.0.0"})");

    EXPECT_EQ(flush_crash_reports(crashes_.path(), true, endpoint()), 2u);
    EXPECT_EQ(sent_messages().size(), 12u);
    EXPECT_EQ(crashes_.names(), others_);
    EXPECT_EQ(flush_crash_reports(crashes_.path(), true, endpoint()), 0u);
}

TEST_F(CrashReportsTest, NothingIsDeletedWhileTheServiceCannotBeReached)
{
    const auto before = crashes_.names();
    server_.stop();
    EXPECT_EQ(flush_crash_reports(crashes_.path(), true, endpoint()), 0u);
    EXPECT_EQ(crashes_.names(), before);
}

TEST_F(CrashReportsTest, AnErrorStatusStopsTheFlushAtThatFile)
{
    server_.route("POST /api/crash", Route::answering(503));
    const auto before = crashes_.names();
    EXPECT_EQ(flush_crash_reports(crashes_.path(), true, endpoint()), 0u);
    // A single post shows that the other eleven files aren't tried after the first is refused.
    EXPECT_EQ(server_.posts().size(), 1u);
    EXPECT_EQ(crashes_.names(), before);
}

TEST_F(CrashReportsTest, WithReportsOffTenAreDeletedUnsent)
{
    // The answer counts files sent, not files deleted: 15 files become 5, the three others and the
    // last two crash files.
    EXPECT_EQ(flush_crash_reports(crashes_.path(), false, endpoint()), 0u);
    EXPECT_TRUE(server_.posts().empty());
    EXPECT_EQ(crashes_.names().size(), others_.size() + 2);
    // No folder, or a folder that does not exist, means nothing to send and is no error.
    EXPECT_EQ(flush_crash_reports(std::nullopt, true, endpoint()), 0u);
    EXPECT_EQ(flush_crash_reports(crashes_ / "missing", true, endpoint()), 0u);
}

TEST_F(CrashReportsTest, ErrorReportsAreScrubbedAndFailuresAnswered)
{
    testing::ScopedEnv user("USER", "carol9");
    send_error_report(endpoint(), "TypeError at /home/carol9/app.js for carol9@example.com");
    ASSERT_EQ(server_.posts().size(), 1u);
    const auto body = nlohmann::json::parse(server_.posts().front().body);
    EXPECT_EQ(body.at("kind"), "error");
    EXPECT_EQ(body.at("message"), "TypeError at <path> for <email>");

    server_.route("POST /api/crash", Route::answering(500));
    try {
        send_error_report(endpoint(), "x");
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Message);
        EXPECT_THAT(error.what(), HasSubstr("500"));
    }
    // Nothing is expected to listen on port 1, so this covers a failed connection, where there is
    // no status to report.
    EXPECT_THROW(send_error_report({"http://127.0.0.1:1", {}}, "x"), EngineError);
}

} // namespace
} // namespace ruvo
