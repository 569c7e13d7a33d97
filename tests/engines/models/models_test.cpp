/*
 * Checks the model catalogue, the installed state on disk and the downloads, the last against a
 * local HTTPS server. ModelStoreTest copies the built-in catalogue, empties its addresses and
 * digests, and lets publish fill in an entry whose address redirects to a small served body. A
 * test then passes source() to download_model and looks at the model file, the ".part" file next
 * to it, the requests the server saw and the error text. Tests that act during a download run it
 * on another thread and use Events to wait until it has really begun. The models folder always
 * comes from RUVO_MODELS_DIR, which the tests point at a scratch folder.
 */
#include "engines/models/models.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "fs/sha256.h"
#include "support/error_text.h"
#include "support/https_server.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/test_models.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpsServer;
using ::testing::Not;
using testing::Route;
using testing::ScopedEnv;
using testing::ScratchDir;
using ::testing::StartsWith;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
// Tests use different seeds where two bodies must differ.
std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// Collects the events a download sends; waits for them from other threads.
class Events
{
  public:
    // The returned function keeps a pointer to this object and may run on the download's thread,
    // so the Events object must outlive the download. Tests declare it before the future, whose
    // destructor waits for the thread.
    ModelEventFn sink()
    {
        return [this](const std::string& name, const nlohmann::ordered_json& payload) {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            payloads_.push_back(payload);
            changed_.notify_all();
        };
    }
    bool wait_for_any(ModelId id)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked under the lock before waiting, so an event that arrived earlier
        // is not missed. The result is false when the time limit passes without an event for this
        // model.
        return changed_.wait_for(lock, testing::kEventLimit, [&] {
            for (const auto& payload : payloads_) {
                if (payload.at("id") == model_id_name(id)) return true;
            }
            return false;
        });
    }
    // Returns a copy made under the lock, so the caller can walk through it while a download is
    // still adding events.
    std::vector<nlohmann::ordered_json> payloads() const
    {
        std::lock_guard lock(mutex_);
        return payloads_;
    }
    std::vector<std::string> names() const
    {
        std::lock_guard lock(mutex_);
        return names_;
    }

  private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
    std::vector<nlohmann::ordered_json> payloads_;
};

using testing::error_text;

// A test catalogue with the real names and labels, small files served by the test's server.
class ModelStoreTest : public ::testing::Test
{
  protected:
    ModelStoreTest()
    {
        const auto builtin = builtin_catalogue();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            // Names, sizes and labels stay real because messages and file names are tested against
            // them. Address and digest are emptied, so no test can reach a public server by
            // forgetting to publish.
            entries_[i] = builtin[i];
            entries_[i].url = "";
            entries_[i].sha256 = "";
        }
    }

    // The catalogue expects `expected`. Its address answers, like the real ones, with a
    // redirect to a file of another name, which the server answers with `route`.
    void publish(ModelId id, const std::string& expected, Route route)
    {
        // The id doubles as the index, which holds only while the catalogue lists its models in
        // the order of the enumeration.
        const auto i = static_cast<std::size_t>(id);
        const std::string path = "/resolve/0123abcd/" + std::string(entries_[i].file_name);
        // The counter gives each call its own target path, so publishing a model again leads to
        // the new answer, not to the one served before.
        const std::string served = "/cdn/blobs/" + std::to_string(++published_) + "-original-name.bin";
        urls_[i] = server_.url(path);
        digests_[i] = sha256_hex(expected);
        entries_[i].url = urls_[i];
        entries_[i].sha256 = digests_[i];
        // Size and digest describe what is expected, not what `route` sends. That gap is how tests
        // produce downloads that are too long, too short or altered.
        entries_[i].size = expected.size();
        Route redirect;
        redirect.redirect = server_.url(served);
        server_.route("GET " + path, redirect);
        server_.route("GET " + served, route);
    }
    // The simple form serves exactly the expected bytes, in pieces of `chunk` bytes with
    // `pause_ms` between them. 400000 bytes in pieces of 16384 make 25 pieces.
    void publish(ModelId id, const std::string& body, std::size_t chunk = 16384, int pause_ms = 0)
    {
        Route route;
        route.body = body;
        route.chunk = chunk;
        route.pause_ms = pause_ms;
        publish(id, body, route);
    }

    // Adds the server's own certificate authority, without which its certificate is refused. Tests
    // change the returned value, for instance to shorten the idle limit.
    ModelSource source() const { return {entries_, {server_.ca_file()}, kModelDownloadIdleLimit}; }
    ModelCatalogue catalogue() const { return entries_; }
    std::filesystem::path model_file(ModelId id) const
    {
        return models_ / std::string(entries_.at(static_cast<std::size_t>(id)).file_name);
    }
    // The suffix is added to the whole file name, extension included, so the unfinished file never
    // carries a name that counts as installed.
    std::filesystem::path part_file(ModelId id) const
    {
        return models_ / (std::string(entries_.at(static_cast<std::size_t>(id)).file_name) + ".part");
    }

    ScratchDir scratch_;
    // Neither "deep" nor "models" exists at the start, so a download has to create both. The
    // member order matters: models_ is built from scratch_, and env_ from models_.
    std::filesystem::path models_ = scratch_ / "deep" / "models";
    ScopedEnv env_{"RUVO_MODELS_DIR", models_.string()};
    HttpsServer server_;
    std::array<ModelEntry, 6> entries_{};
    // These hold the text of the addresses and digests that publish assigns to entries_, and they
    // live as long as the fixture does.
    std::array<std::string, 6> urls_;
    std::array<std::string, 6> digests_;
    int published_ = 0;
};

TEST(ModelStatus, ListsEveryModelInCatalogueOrderAndCountsOnlyExactSizes)
{
    ScratchDir models;
    ScopedEnv env("RUVO_MODELS_DIR", models.path().string());
    // resize_file gives an empty file the full length without writing its content, which is enough
    // because the status looks at the size and not at the digest. One file is a byte short and one
    // name belongs to a folder; neither may count as installed.
    std::filesystem::resize_file(models.write("ggml-base.bin", ""), 147951465);
    std::filesystem::resize_file(models.write("u2netp.onnx", ""), 4574861 - 1);
    std::filesystem::create_directory(models / "ultraface-rfb-320.onnx");

    const auto status = model_status();
    // Comparing the whole dump also fixes the order of the models and of the keys, which a
    // comparison by key would miss.
    EXPECT_EQ(status.dump(), R"([{"id":"speechStandard","bytes":147951465,"installed":true},)"
                             R"({"id":"speechBetter","bytes":487601967,"installed":false},)"
                             R"({"id":"background","bytes":4574861,"installed":false},)"
                             R"({"id":"faces","bytes":1121822,"installed":false},)"
                             R"({"id":"upscale","bytes":4866417,"installed":false},)"
                             R"({"id":"assistant","bytes":1117320736,"installed":false}])");
    EXPECT_EQ(installed_model_path(ModelId::SpeechStandard), models / "ggml-base.bin");
    EXPECT_FALSE(model_installed(ModelId::Background));
}

TEST(ModelStatus, MissingModelIsRefusedWithTheDownloadText)
{
    ScratchDir models;
    ScopedEnv env("RUVO_MODELS_DIR", models.path().string());
    const auto refusal = [](ModelId id) { return error_text([&] { require_model(id); }); };
    // The text names the kind of model from its catalogue label, not the file, so the user learns
    // which download is needed.
    EXPECT_EQ(refusal(ModelId::Assistant), "Invalid options: download the AI text model first (it is needed once)");
    EXPECT_EQ(refusal(ModelId::SpeechBetter), "Invalid options: download the speech model first (it is needed once)");
    EXPECT_EQ(refusal(ModelId::Faces), "Invalid options: download the face model first (it is needed once)");
}

TEST(ModelStatus, WithoutAnyModelsFolderNothingIsInstalled)
{
    // A value set from outside would supply a folder and defeat the test, so it is skipped then.
    if (std::getenv("RUVO_MODELS_DIR") != nullptr) GTEST_SKIP() << "RUVO_MODELS_DIR is set for the whole run";
    EXPECT_EQ(error_text([] { models_dir(); }), "the models folder is not set");
    // Asking whether a model is installed has an ordinary answer without a folder, whereas
    // removing one has nowhere to act and must report an error. The status still lists all six
    // models.
    EXPECT_EQ(installed_model_path(ModelId::Faces), std::nullopt);
    EXPECT_EQ(error_text([] { remove_model(ModelId::Faces); }), "the models folder is not set");
    EXPECT_EQ(model_status().size(), 6u);
}

TEST(ModelCatalogue, EveryModelHasAPinnedHttpsAddressAndADigest)
{
    // A revision of forty hex digits names one fixed state of a repository. It is searched for
    // inside the address, while the digest pattern must match the whole string.
    const std::regex pinned_revision(R"(/resolve/[0-9a-f]{40}/)");
    const std::regex lower_hex_digest("[0-9a-f]{64}");
    std::set<std::string_view> names;
    std::set<std::string_view> digests;
    ASSERT_EQ(builtin_catalogue().size(), kAllModels.size());
    for (const ModelEntry& entry : builtin_catalogue()) {
        SCOPED_TRACE(entry.file_name);
        const std::string url(entry.url);
        EXPECT_THAT(url, StartsWith("https://"));
        EXPECT_TRUE(std::regex_match(std::string(entry.sha256), lower_hex_digest)) << entry.sha256;
        // An address that follows a moving name ("main") would let the file drift from its digest.
        if (url.find("huggingface.co") != std::string::npos)
            EXPECT_TRUE(std::regex_search(url, pinned_revision)) << url;
        EXPECT_THAT(url, Not(HasSubstr("/main/")));
        EXPECT_EQ(error_text([&] { check_downloadable(entry); }), "");
        names.insert(entry.file_name);
        digests.insert(entry.sha256);
    }
    // Sets drop duplicates, so a count below six means that two entries share a file name, and
    // would overwrite each other, or share a digest.
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(digests.size(), 6u);
}

TEST(ModelCatalogue, TheRealBackgroundModelMatchesItsEntry)
{
    const ModelEntry& entry = catalogue_entry(builtin_catalogue(), ModelId::Background);
    // Checks size and digest against the real file, so a mistyped catalogue entry shows up here
    // before a user's download is rejected.
    const std::string published = testing::read_file(testing::real_background_model());
    EXPECT_EQ(published.size(), entry.size);
    EXPECT_EQ(sha256_hex(published), entry.sha256);
}

TEST(ModelCatalogue, AnEntryWithoutAnHttpsAddressOrAWellFormedDigestIsNeverDownloaded)
{
    const std::string lower_digest(64, 'a');
    const struct {
        std::string_view url;
        std::string digest;
        bool downloadable;
    } cases[] = {
        {"https://example.org/f.onnx", lower_digest, true},
        {"http://example.org/f.onnx", lower_digest, false},
        {"https://example.org/f.onnx", std::string(64, 'A'), false},
        {"https://example.org/f.onnx", std::string(63, 'a'), false},
        {"https://example.org/f.onnx", "", false},
        {"", lower_digest, false},
    };
    for (const auto& c : cases) {
        const ModelEntry entry{ModelId::Faces, "f.onnx", 1, "face model", c.url, c.digest};
        // The yes-or-no check and the one that throws must agree in each case, since callers may
        // use either.
        EXPECT_EQ(has_checked_source(entry), c.downloadable) << c.url << " " << c.digest;
        EXPECT_EQ(error_text([&] { check_downloadable(entry); }).empty(), c.downloadable);
    }
}

TEST(ModelCatalogue, IdsReadAndWriteTheirJsonNames)
{
    for (const ModelId id : kAllModels)
        EXPECT_EQ(nlohmann::json(id).get<ModelId>(), id);
    EXPECT_EQ(nlohmann::json(ModelId::SpeechBetter), "speechBetter");
    // Names are compared with regard to case, and a number is not accepted as an index into the
    // list.
    EXPECT_THROW(nlohmann::json("SpeechBetter").get<ModelId>(), nlohmann::json::type_error);
    EXPECT_THROW(nlohmann::json(3).get<ModelId>(), nlohmann::json::type_error);
}

TEST(ModelCatalogue, AnUnreadableIdIsRefusedWithTheReasonTheCommandsAnswer)
{
    const std::vector<std::pair<nlohmann::json, std::string>> cases = {
        {3, "invalid type: number, expected a model name"},
        {"SpeechBetter", "unknown variant `SpeechBetter`, expected one of `speechStandard`, `speechBetter`, "
                         "`background`, `faces`, `upscale`, `assistant`"},
    };
    // The direct reader throws the bare reason. Through nlohmann's get the same reason arrives
    // inside a type_error, whose text has the library's own prefix, hence the search for a part.
    for (const auto& [json, reason] : cases) {
        try {
            model_id_from_json(json);
            ADD_FAILURE() << json;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), reason);
        }
        try {
            json.get<ModelId>();
            ADD_FAILURE() << json;
        } catch (const nlohmann::json::type_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(reason));
        }
    }
}

TEST_F(ModelStoreTest, ADownloadFollowsTheRedirectAndInstallsUnderTheCataloguesNameWithProgressEvents)
{
    const std::string body = random_bytes(400000, 1);
    // The pauses of 2 ms spread the body over some time, so that progress has more than one moment
    // to be reported.
    publish(ModelId::Assistant, body, 16384, 2);
    Events events;
    const auto started = std::chrono::steady_clock::now();
    download_model(ModelId::Assistant, events.sink(), {}, source());
    const auto elapsed = std::chrono::steady_clock::now() - started;

    // Exactly two requests: the catalogue's address and the redirect's target. The target ends in
    // another name, so taking the file name from the last address would fail the next check.
    EXPECT_THAT(server_.requests(), ElementsAre("GET /resolve/0123abcd/qwen2.5-1.5b-instruct-q4_k_m.gguf",
                                                "GET /cdn/blobs/1-original-name.bin"));
    EXPECT_EQ(testing::read_file(model_file(ModelId::Assistant)), body);
    EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Assistant)));
    EXPECT_EQ(require_model(ModelId::Assistant, catalogue()), model_file(ModelId::Assistant));
    // One entry in the folder means that no temporary file under any other name was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(models_), {}), 1);

    const auto payloads = events.payloads();
    ASSERT_FALSE(payloads.empty());
    for (const auto& name : events.names())
        EXPECT_EQ(name, "model://progress");
    std::uint64_t previous = 0;
    for (const auto& payload : payloads) {
        EXPECT_EQ(payload.at("id"), "assistant");
        EXPECT_EQ(payload.at("total"), body.size());
        // Starting from 0 and demanding growth also rules out an event with nothing done and a
        // repeated final one.
        EXPECT_GT(payload.at("done").get<std::uint64_t>(), previous);
        previous = payload.at("done");
    }
    EXPECT_EQ(payloads.back().dump(), R"({"id":"assistant","done":400000,"total":400000})");
    // The first event, one per 100 ms after it, and the final one: never one per piece.
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
    // A download of 250 ms gives 2 full tenths, so at most 4 events are allowed although 25 pieces
    // arrived.
    EXPECT_LE(payloads.size(), static_cast<std::size_t>(tenths) + 2);
}

TEST_F(ModelStoreTest, FailedDownloadsKeepNothingAndLeaveTheOldFileAlone)
{
    const std::string expected = random_bytes(50000, 2);
    struct Case {
        const char* name;
        Route route;
        const char* message;
    };
    Route other_content;
    // The same length but other bytes, so the size check passes and only the digest can reject it.
    other_content.body = random_bytes(expected.size(), 3);
    Route one_more;
    // The first bytes are exactly right and only the extra one is wrong, which must be reported as
    // too large, not as damaged.
    one_more.body = expected + "x";
    Route shorter;
    shorter.body = expected.substr(0, expected.size() - 10);
    Route server_error = Route::answering(500);
    server_error.body = "oops";
    Route to_plain_http;
    to_plain_http.redirect = "http://127.0.0.1:9/model";
    const std::vector<Case> cases = {
        {"other content", other_content, "the model download was damaged (checksum mismatch); please try again"},
        {"one byte more", one_more, "the model download is larger than expected; it was not kept"},
        {"ends early", shorter, "the model download was damaged (checksum mismatch); please try again"},
        {"server error", server_error,
         "could not download the model: the server refused the download (HTTP status 500"},
        {"redirect to plain http", to_plain_http, "could not download the model: "},
    };
    // One byte shorter than the expected size, so the model does not count as installed and the
    // download really runs. Were the sizes equal, it would be skipped and nothing tested.
    const std::string old_file = expected.substr(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(ModelId::Upscale, expected, c.route);
        std::filesystem::create_directories(models_);
        scratch_.write("deep/models/realesr-general-x4v3.onnx", old_file);
        const std::string text = error_text([&] { download_model(ModelId::Upscale, {}, {}, source()); });
        EXPECT_THAT(text, StartsWith(c.message));
        // The old file must survive byte for byte, which shows that the new content replaces it
        // only after all checks have passed.
        EXPECT_EQ(testing::read_file(model_file(ModelId::Upscale)), old_file);
        EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Upscale)));
    }
}

TEST_F(ModelStoreTest, NotFoundNamesTheStatus)
{
    // The address itself exists and redirects; it is the file behind it that is missing, so the
    // status of the final answer must be the one reported.
    publish(ModelId::Faces, "abc", Route::answering(404));
    const std::string text = error_text([&] { download_model(ModelId::Faces, {}, {}, source()); });
    EXPECT_THAT(text, StartsWith("could not download the model: the server refused the download ("));
    EXPECT_THAT(text, HasSubstr("404"));
    EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Faces)));
    EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::Faces)));
}

TEST_F(ModelStoreTest, AServerThatCannotBeReachedOrTrustedIsNamedSo)
{
    publish(ModelId::Faces, "abc");
    const struct {
        const char* name;
        bool stop_server;
        bool trust_server;
        const char* message;
    } cases[] = {
        {"untrusted certificate", false, false,
         "could not download the model: the download server's certificate was not accepted ("},
        {"nothing listening", true, true,
         "could not download the model: there is no connection to the download server ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stop_server) server_.stop();
        ModelSource from = source();
        if (!c.trust_server) from.trust = {};
        EXPECT_THAT(error_text([&] { download_model(ModelId::Faces, {}, {}, from); }), StartsWith(c.message));
        EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Faces)));
        EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::Faces)));
    }
}

TEST_F(ModelStoreTest, ADownloadThatReceivesNothingForTheIdleLimitStopsAsStalled)
{
    const std::string body = random_bytes(20000, 8);
    const struct {
        const char* name;
        long stall_after;
    } cases[] = {{"after the headers", 0}, {"after part of the body", 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route stalled;
        stalled.body = body;
        stalled.stall_after = c.stall_after;
        publish(ModelId::Upscale, body, stalled);
        ModelSource from = source();
        from.idle_limit = std::chrono::milliseconds(300);
        const auto started = std::chrono::steady_clock::now();
        // Runs on its own thread so that the test can limit its wait. If the stall goes unnoticed,
        // the cancel below ends the download and lets get() return.
        auto download = std::async(std::launch::async,
                                   [&] { return error_text([&] { download_model(ModelId::Upscale, {}, {}, from); }); });
        // Without the limit the download would wait for the user's cancel.
        if (download.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            cancel_model_downloads();
            ADD_FAILURE() << "the stalled download did not stop by itself";
        }
        const std::string text = download.get();
        EXPECT_THAT(text, StartsWith("could not download the model: the download stalled ("));
        // The download may not give up early either: at least the full limit of 300 ms must have
        // passed.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
        EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Upscale)));
        EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::Upscale)));
    }
}

TEST_F(ModelStoreTest, ADownloadThatKeepsReceivingOutlastsItsIdleLimit)
{
    // Pieces come a fifth of the limit apart, for three times the limit in all.
    const std::string body = random_bytes(15000, 9);
    // 15000 bytes in pieces of 1000 are 15 pieces, 200 ms apart, so about 3 seconds against a
    // limit of 1. The limit measures silence since the last data, not the length of the whole
    // download.
    publish(ModelId::Faces, body, 1000, 200);
    ModelSource from = source();
    from.idle_limit = std::chrono::milliseconds(1000);
    download_model(ModelId::Faces, {}, {}, from);
    EXPECT_EQ(testing::read_file(model_file(ModelId::Faces)), body);
}

TEST_F(ModelStoreTest, CancelReachesAStalledConnectionAndALaterDownloadRuns)
{
    const std::string body = random_bytes(100000, 4);
    Route stalled;
    stalled.body = body;
    // The server falls silent after 1000 bytes, so the cancel arrives while the download waits for
    // data and not between two pieces.
    stalled.stall_after = 1000;
    publish(ModelId::Background, body, stalled);

    Events events;
    auto download = std::async(std::launch::async, [&] {
        return error_text([&] { download_model(ModelId::Background, events.sink(), {}, source()); });
    });
    ASSERT_TRUE(events.wait_for_any(ModelId::Background));
    // The first event has arrived and reports exactly the bytes sent before the stall. At this
    // point the data is in the ".part" file, which makes its absence after the cancel meaningful.
    EXPECT_EQ(events.payloads().back().at("done"), 1000);
    EXPECT_TRUE(std::filesystem::exists(part_file(ModelId::Background)));
    cancel_model_downloads();
    ASSERT_EQ(download.wait_for(testing::kEventLimit), std::future_status::ready);
    EXPECT_EQ(download.get(), "Cancelled");
    EXPECT_FALSE(std::filesystem::exists(part_file(ModelId::Background)));
    EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::Background)));

    // Publishing again swaps the stalled answer for a complete one. The download must succeed, so
    // a cancel may affect only downloads running at the time and not the next.
    publish(ModelId::Background, body);
    download_model(ModelId::Background, {}, {}, source());
    EXPECT_EQ(testing::read_file(model_file(ModelId::Background)), body);
}

TEST_F(ModelStoreTest, OneDownloadsStopLeavesAnotherRunningAndTheSameModelIsNotFetchedTwice)
{
    const std::string stalled_body = random_bytes(60000, 5);
    Route stalled;
    stalled.body = stalled_body;
    // A stalled body keeps the first download open for as long as the test needs, without
    // depending on timing.
    stalled.stall_after = 500;
    publish(ModelId::SpeechStandard, stalled_body, stalled);
    const std::string slow_body = random_bytes(200000, 6);
    publish(ModelId::SpeechBetter, slow_body, 16384, 20);

    Events events;
    // This stop belongs to one download alone, unlike cancel_model_downloads, which takes no model
    // and reaches whatever is running.
    std::stop_source first_stop;
    auto first = std::async(std::launch::async, [&] {
        return error_text(
            [&] { download_model(ModelId::SpeechStandard, events.sink(), first_stop.get_token(), source()); });
    });
    ASSERT_TRUE(events.wait_for_any(ModelId::SpeechStandard));
    // Waiting for the first event ensures that the download has begun. The second request for the
    // same model must then be refused at once, since both would write the same ".part" file.
    EXPECT_EQ(error_text([&] { download_model(ModelId::SpeechStandard, {}, {}, source()); }),
              "the speech model is already being downloaded");

    auto second = std::async(std::launch::async, [&] {
        return error_text([&] { download_model(ModelId::SpeechBetter, events.sink(), {}, source()); });
    });
    ASSERT_TRUE(events.wait_for_any(ModelId::SpeechBetter));
    // The other download sends 13 pieces 20 ms apart and has reported its first progress, so it is
    // normally still under way when this stop is requested.
    first_stop.request_stop();
    ASSERT_EQ(first.wait_for(testing::kEventLimit), std::future_status::ready);
    EXPECT_EQ(first.get(), "Cancelled");
    // An empty text means that nothing was thrown: the second download finished although the first
    // was stopped.
    EXPECT_EQ(second.get(), "");
    EXPECT_EQ(testing::read_file(model_file(ModelId::SpeechBetter)), slow_body);
    EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::SpeechStandard)));
}

TEST_F(ModelStoreTest, AnInstalledModelIsNotFetchedAgain)
{
    const std::string body = random_bytes(1000, 7);
    publish(ModelId::Faces, body);
    // The content is wrong on purpose and only the size fits. An installed file is recognised by
    // its size, so neither a request nor an event may follow and the file keeps its bytes.
    scratch_.write("deep/models/ultraface-rfb-320.onnx", std::string(body.size(), 'z'));
    Events events;
    download_model(ModelId::Faces, events.sink(), {}, source());
    EXPECT_TRUE(events.payloads().empty());
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(testing::read_file(model_file(ModelId::Faces)), std::string(body.size(), 'z'));
}

TEST_F(ModelStoreTest, RemovingDeletesOnlyTheModelFile)
{
    // Neither the file nor its folder exists yet; removing a model that is not there counts as
    // done.
    EXPECT_NO_THROW(remove_model(ModelId::Faces, catalogue()));
    // One byte is far from the catalogue's size, so the model does not count as installed, yet the
    // file under its name must still be removed.
    scratch_.write("deep/models/ultraface-rfb-320.onnx", "m");
    scratch_.write("deep/models/ultraface-rfb-320.onnx.part", "p");
    remove_model(ModelId::Faces, catalogue());
    EXPECT_FALSE(std::filesystem::exists(model_file(ModelId::Faces)));
    // The ".part" file may belong to a download that is still running, so removing the model
    // leaves it in place.
    EXPECT_TRUE(std::filesystem::exists(part_file(ModelId::Faces)));
}

} // namespace
} // namespace ruvo
