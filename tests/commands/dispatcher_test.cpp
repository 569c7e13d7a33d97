/*
 * Exercises the program's command table through a real dispatcher on a fake home: which commands
 * exist and where each runs, how refusals are worded, and what is answered without windows, a
 * software store or a recording. Many tests go through the fixture's blocking call, which waits
 * for the reply; others use invoke directly to watch threads and timing. A derived fixture puts
 * the model folder inside the fake home and goes on to the job queue, the model store and PDF
 * reads. The last test builds a dispatcher over a small table of its own.
 */
#include "app/job_engines/job_engines.h"
#include "app/program_commands.h"
#include "app/setup.h"
#include "commands/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "core/error.h"
#include "engines/pdf/pdfium/pdfium_session.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "engines/programs/job_worker.h"
#include "engines/programs/program_service.h"
#include "platform/fake_home.h"
#include "platform/input_files.h"
#include "support/media_tools.h"
#include "support/pdf_form_fixture.h"
#include "support/processes.h"
#include "support/waits.h"

namespace ruvo
{
namespace
{

using namespace std::chrono_literals;

// Each test gets its own home and dispatcher, so the preferences, queued jobs and replaced
// handlers of one test do not reach the next.
class DispatcherTest : public ::testing::Test
{
  protected:
    // Calls a command and waits for its one reply.
    Reply call(std::string_view name, const nlohmann::json& args = nlohmann::json::object())
    {
        // A task command replies on another thread, whose set_value may still be finishing when
        // get returns below. The callback therefore shares ownership of the promise and the
        // counter instead of pointing into this frame.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto replies = std::make_shared<std::atomic<int>>(0);
        const bool taken = dispatcher.invoke(name, args, [promise, replies](Reply reply) {
            // Setting a promise twice throws std::future_error, so the first reply alone fills it.
            if (++*replies == 1) promise->set_value(std::move(reply));
        });
        // For a name the table lacks, invoke returns false and nobody fills the promise. Waiting
        // would use up the whole limit, so the failure is built here instead.
        if (!taken) return Reply::failure(not_found_text(name));
        auto future = promise->get_future();
        EXPECT_EQ(future.wait_for(testing::kEventLimit), std::future_status::ready) << name;
        return future.get();
    }
    // A command that succeeds where an error is expected is recorded as a failure together with
    // its answer, which tells more than the text comparison at the caller would.
    std::string error_of(std::string_view name, const nlohmann::json& args = nlohmann::json::object())
    {
        const Reply reply = call(name, args);
        EXPECT_FALSE(reply.ok) << name << " answered " << reply.json;
        return reply.error_text();
    }

    // Members are built in this order and destroyed in reverse: the state is made when the fake
    // home already stands, and is released before that home goes.
    testing::FakeHome home;
    Dispatcher dispatcher{make_app_state(nullptr), program_commands()};
};

TEST_F(DispatcherTest, HoldsEveryCommandOnceWithTheRightPlaceToRun)
{
    // The commands that run as tasks, 20 of them; each other row has to be inline. Moving a
    // command between the two means changing this set and the map in the next test.
    const std::set<std::string> task{
        "download_model", "flush_crash_reports", "send_error_report", "install_libreoffice", "can_install_libreoffice",
        "warm_up_docs",   "pdf_thumbnails",      "pdf_form_fields",   "probe_media",         "estimate_compress",
        "capture_start",  "capture_finish",      "capture_cancel",    "preview_action",      "recorder_sources",
        "recorder_start", "recorder_pause",      "recorder_resume",   "recorder_stop",       "recorder_timeline"};
    const auto table = program_commands();
    // Counts the rows the program's areas add. The dispatcher adds stop_waiting itself, which is
    // why the next test, reading the names from the dispatcher, expects 46.
    EXPECT_EQ(table.size(), 45U);
    std::set<std::string> names;
    for (const auto& command : table) {
        EXPECT_TRUE(names.insert(command.name).second) << command.name;
        EXPECT_EQ(command.runs == Runs::Task, task.count(command.name) == 1) << command.name;
        EXPECT_TRUE(command.handler) << command.name;
    }
}

// The names the page calls and where each runs: a command lost, renamed or moved to
// another thread while the table is reorganised shows here.
TEST_F(DispatcherTest, KnowsExactlyThePagesCommandsEachWhereItRuns)
{
    using R = Runs;
    const std::map<std::string, Runs> expected{
        {"enqueue_jobs", R::Inline},
        {"cancel_job", R::Inline},
        {"cancel_all", R::Inline},
        {"list_jobs", R::Inline},
        {"expand_inputs", R::Inline},
        {"default_output_dir", R::Inline},
        {"file_size", R::Inline},
        {"take_intent", R::Inline},
        {"app_prefs", R::Inline},
        {"set_app_prefs", R::Inline},
        {"capture_settings", R::Inline},
        {"set_capture_settings", R::Inline},
        {"capture_shortcuts", R::Inline},
        {"autostart_enabled", R::Inline},
        {"set_autostart", R::Inline},
        {"snipping_tool_owns_prtscn", R::Inline},
        {"open_prtscn_settings", R::Inline},
        {"model_status", R::Inline},
        {"download_model", R::Task},
        {"remove_model", R::Inline},
        {"cancel_model_download", R::Inline},
        {"flush_crash_reports", R::Task},
        {"send_error_report", R::Task},
        {"detect_libreoffice", R::Inline},
        {"install_libreoffice", R::Task},
        {"can_install_libreoffice", R::Task},
        {"warm_up_docs", R::Task},
        {"pdf_thumbnails", R::Task},
        {"pdf_form_fields", R::Task},
        {"stop_waiting", R::Inline},
        {"probe_media", R::Task},
        {"estimate_compress", R::Task},
        {"capture_start", R::Task},
        {"capture_info", R::Inline},
        {"capture_finish", R::Task},
        {"capture_cancel", R::Task},
        {"preview_info", R::Inline},
        {"preview_action", R::Task},
        {"save_annotated", R::Inline},
        {"image_data_url", R::Inline},
        {"recorder_sources", R::Task},
        {"recorder_start", R::Task},
        {"recorder_pause", R::Task},
        {"recorder_resume", R::Task},
        {"recorder_stop", R::Task},
        {"recorder_timeline", R::Task},
    };
    // Built from the dispatcher and not from program_commands(), so that the row it adds itself is
    // compared too. Comparing whole maps shows a missing, an extra and a moved command alike.
    std::map<std::string, Runs> known;
    for (const auto& name : dispatcher.names())
        known.emplace(name, dispatcher.find(name)->runs);
    EXPECT_EQ(known, expected);
}

// The document screen tells its files and options before Start: a text document starts
// pandoc's service then, so that its conversion does not wait for the start; options the
// job would refuse are refused here too.
TEST_F(DispatcherTest, WarmingUpTheDocumentConverterStartsPandocForATextDocument)
{
    testing::use_test_programs();
    const auto notes = home.dir().write("notes.md", "# Notes\n");
    const nlohmann::json inputs = {notes.string()};
    EXPECT_EQ(error_of("warm_up_docs", {{"inputs", inputs}, {"options", {{"quality", 1}}}}),
              "Invalid options: missing field `format`");
    // The answer is null whether or not anything was started, so the proof is the process id of
    // pandoc's service below.
    const Reply reply = call("warm_up_docs", {{"inputs", inputs}, {"options", {{"format", "docx"}}}});
    ASSERT_TRUE(reply.ok) << reply.error_text();
    EXPECT_EQ(reply.json, "null");
    EXPECT_GT(ProgramService::pandoc().service_pid(), 0);
}

// The recording editor's timeline reads the file it is given, and says when it is not there.
TEST_F(DispatcherTest, TheRecordingTimelineOfAMissingFileSaysSo)
{
    EXPECT_EQ(error_of("recorder_timeline", {{"path", "/x"}}), "File not found: /x");
}

// The recorder's options are checked before anything starts; an idle recorder answers
// null to a pause or a resume and refuses only a stop.
TEST_F(DispatcherTest, TheRecorderChecksItsOptionsAndAnswersWhenIdle)
{
    // This area is too small as well, yet the first call is refused for its 45 frames a second:
    // the frame rate is checked before the area. The second call leaves the rate out and so gets
    // as far as the area.
    const nlohmann::json small{{"kind", "region"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}};
    const auto folder = (home.path() / "recordings").string();
    EXPECT_EQ(error_of("recorder_start", {{"options", {{"source", small}, {"fps", 45}}}, {"outputDir", folder}}),
              "Invalid options: frame rate must be 30 or 60");
    EXPECT_EQ(error_of("recorder_start", {{"options", {{"source", small}}}, {"outputDir", folder}}),
              "Invalid options: the recording area is too small");
    // Neither refusal may leave the output folder behind, so the options have to be checked before
    // the folder is made.
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Here the output folder is missing too. That the call is refused matters, not the words, so
    // any text that is not empty will do.
    EXPECT_FALSE(error_of("recorder_start", {{"options", {{"source", small}}}}).empty());
    for (const char* name : {"recorder_pause", "recorder_resume"}) {
        const Reply reply = call(name);
        EXPECT_TRUE(reply.ok) << name;
        EXPECT_EQ(reply.json, "null") << name;
    }
    EXPECT_EQ(error_of("recorder_stop"), "nothing is being recorded");
}

// The recording editor plays the video it shows the timeline of: the pages may load it.
TEST_F(DispatcherTest, TheRecordingTimelineLetsThePagesLoadTheVideo)
{
    testing::use_test_programs();
    const auto clip = testing::make_short_clip(home.path() / "clip.mp4");
    std::vector<std::filesystem::path> allowed;
    // Records each path the pages are given leave to load. The comparison below wants exactly one,
    // the clip itself, so allowing its folder or allowing it twice would fail.
    dispatcher.app().allow_asset = [&allowed](const std::filesystem::path& path) { allowed.push_back(path); };
    const Reply reply = call("recorder_timeline", {{"path", clip.string()}});
    ASSERT_TRUE(reply.ok) << reply.error_text();
    EXPECT_EQ(allowed, std::vector<std::filesystem::path>{clip});
}

// Answers are compared as JSON text, so a number comes back as 5 and a path in quotes. The
// autostart part depends on its order: each step changes the state the next one reads.
TEST_F(DispatcherTest, FileAndDesktopCommandsAnswerWhatTheirFunctionsReturn)
{
    const auto file = home.dir().write("five.txt", "hello");
    EXPECT_EQ(call("file_size", {{"path", file.string()}}).json, "5");
    EXPECT_EQ(call("default_output_dir").json, nlohmann::json(default_output_dir().string()).dump());
    EXPECT_EQ(call("cancel_all").json, "null");

    EXPECT_EQ(call("autostart_enabled").json, "false");
    EXPECT_EQ(call("set_autostart", {{"enabled", true}}).json, "true");
    EXPECT_EQ(call("autostart_enabled").json, "true");
    EXPECT_EQ(call("set_autostart", {{"enabled", false}}).json, "false");
    // An entry file that is present but carries X-GNOME-Autostart-enabled=false counts as off, so
    // the command has to read the key and not just look for the file.
    home.dir().write(".config/autostart/com.ruvotools.docs.desktop",
                     "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n");
    EXPECT_EQ(call("autostart_enabled").json, "false");
    EXPECT_EQ(call("snipping_tool_owns_prtscn").json, "false");

    // With an empty folder as the whole PATH no settings program can be found there, whichever
    // desktop the test machine runs.
    testing::ScratchDir empty;
    testing::ScopedEnv path("PATH", empty.path().string());
    EXPECT_EQ(error_of("open_prtscn_settings"),
              "this desktop has no keyboard settings that the program knows how to open");
}

TEST_F(DispatcherTest, MatchesNamesExactly)
{
    // A name that differs in one letter's case is unknown: invoke returns false and must leave the
    // callback alone, since the caller words that failure itself.
    EXPECT_FALSE(dispatcher.invoke("list_Jobs", {}, [](Reply) { ADD_FAILURE() << "replied"; }));
    EXPECT_FALSE(dispatcher.invoke("plugin:dialog|open", {}, [](Reply) { ADD_FAILURE() << "replied"; }));
    EXPECT_EQ(not_found_text("list_Jobs"), "Command list_Jobs not found");
    EXPECT_EQ(call("list_jobs").json, "[]");
}

// The page shows these texts as they come, so they are compared in full, down to the backquotes
// and the order of the listed variants.
TEST_F(DispatcherTest, AnswersUnreadableArgumentsInTheShellsWords)
{
    struct Case {
        std::string command;
        nlohmann::json args;
        std::string error;
    };
    // The cases cover an absent key, a value of the wrong JSON type, and a value of the right type
    // outside what is accepted, such as the tool `Docs` or the id `12`. A fault deeper inside is
    // reported under the top-level argument: a bad shortcuts.image names `settings`.
    const std::vector<Case> cases{
        {"file_size", nlohmann::json::object(),
         "invalid args `path` for command `file_size`: command file_size missing required key path"},
        {"file_size",
         {{"path", nullptr}},
         "invalid args `path` for command `file_size`: invalid type: null, expected a string"},
        {"expand_inputs",
         {{"paths", nlohmann::json::array()}, {"recursive", "true"}},
         "invalid args `recursive` for command `expand_inputs`: invalid type: string \"true\", expected a boolean"},
        {"expand_inputs",
         {{"paths", {1}}, {"recursive", true}},
         "invalid args `paths` for command `expand_inputs`: invalid type: integer `1`, expected a string"},
        {"enqueue_jobs",
         {{"tool", "docs"}, {"inputs", {"/nonexistent"}}, {"options", nlohmann::json::object()}},
         "invalid args `outputDir` for command `enqueue_jobs`: command enqueue_jobs missing required key outputDir"},
        {"enqueue_jobs",
         {{"tool", "Docs"},
          {"inputs", nlohmann::json::array()},
          {"options", nlohmann::json::object()},
          {"outputDir", "/tmp"}},
         "invalid args `tool` for command `enqueue_jobs`: unknown variant `Docs`, expected one of `video`, `image`, "
         "`docs`, `pdf`, `compress`, `recorder`, `screenshot`"},
        {"cancel_job", {{"id", "12"}}, "invalid args `id` for command `cancel_job`: UUID parsing failed: \"12\""},
        {"set_app_prefs",
         {{"prefs", {{"parallelJobs", -2}}}},
         "invalid args `prefs` for command `set_app_prefs`: invalid value: integer `-2`, expected u32"},
        {"set_capture_settings", nlohmann::json::object(),
         "invalid args `settings` for command `set_capture_settings`: command set_capture_settings missing required "
         "key settings"},
        {"set_capture_settings",
         {{"settings", {{"shortcuts", {{"image", 1}}}}}},
         "invalid args `settings` for command `set_capture_settings`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.command, c.args), c.error) << c.command;
}

TEST_F(DispatcherTest, IgnoresKeysACommandDoesNotDeclare)
{
    // The id is written in braces and capitals and is still read as a UUID. No job has it, so the
    // answer is false, which is no error.
    const Reply reply = call("cancel_job", {{"id", "{0B7F5A3C-1D2E-4F60-8A9B-0C1D2E3F4A5B}"}, {"extra", 1}});
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "false");
}

TEST_F(DispatcherTest, PreferencesRoundTripThroughTheCommands)
{
    // The last field of the answer depends on the machine the test runs on, so the expected text
    // is put together with auto_parallel_jobs().
    EXPECT_EQ(call("set_app_prefs", {{"prefs", {{"parallelJobs", 3}, {"hardwareEncoding", false}}}}).json,
              R"({"parallelJobs":3,"hardwareEncoding":false,"autoParallelJobs":)" +
                  std::to_string(auto_parallel_jobs()) + "}");
    EXPECT_EQ(error_of("set_app_prefs", {{"prefs", {{"parallelJobs", 17}}}}),
              "Invalid options: parallel jobs must be between 1 and 16");
    // rfind from position 0 tests the beginning of the text only. The 3 must still be there: the
    // refused 17 may not have replaced it, neither in the preferences nor in the running queue's
    // limit below.
    EXPECT_EQ(call("app_prefs").json.rfind(R"({"parallelJobs":3,"hardwareEncoding":false,)", 0), 0U);
    EXPECT_EQ(dispatcher.app().jobs->parallel_limit(), 3U);
}

TEST_F(DispatcherTest, CaptureSettingsRoundTripThroughTheCommands)
{
    const std::string pictures = (home.path() / "Pictures" / "Ruvo Screenshots").string();
    const std::string defaults =
        R"({"shortcuts":{"image":"CommandOrControl+Shift+X","text":"CommandOrControl+Shift+Alt+T",)"
        R"("record":"CommandOrControl+Shift+Alt+R","color":"CommandOrControl+Shift+Alt+C"},"delay":0,)"
        R"("screenshotDir":null,"ocrLanguages":["eng","amh"],"autostartInitialized":false,"trayNoticeShown":false})";
    // The answer is a pair: the settings as stored, then the folder in effect. With screenshotDir
    // null the second part is the default under Pictures; once a folder is set, the second part is
    // that folder.
    EXPECT_EQ(call("capture_settings").json, "[" + defaults + "," + nlohmann::json(pictures).dump() + "]");

    // The interface sends the record back with one field changed; missing keys default.
    // Without a desktop no shortcut is registered.
    const std::string statuses = R"([["CommandOrControl+Shift+X",false],["CommandOrControl+Shift+Alt+T",false],)"
                                 R"(["CommandOrControl+Shift+Alt+R",false],["CommandOrControl+Shift+Alt+C",false]])";
    const std::string shots = (home.path() / "shots").string();
    // One status comes back for each of the four shortcuts, in the order image, text, record,
    // color. They appear although only delay and screenshotDir were sent, since the missing keys
    // take their defaults.
    EXPECT_EQ(call("set_capture_settings", {{"settings", {{"delay", 3}, {"screenshotDir", shots}}}}).json, statuses);
    const auto answer = nlohmann::json::parse(call("capture_settings").json);
    EXPECT_EQ(answer[0]["delay"], 3);
    EXPECT_EQ(answer[1], shots);
    EXPECT_EQ(error_of("set_capture_settings", {{"settings", {{"delay", 4}}}}),
              "Invalid options: delay must be 0, 3, 5 or 10 seconds");
    // The refused delay of 4 leaves the shortcut statuses as the accepted call reported them.
    EXPECT_EQ(call("capture_shortcuts").json, statuses);
}

TEST_F(DispatcherTest, APathThatIsNotUnicodeCannotBeAnswered)
{
    // The bytes 0xFF and 0xFE never occur in valid UTF-8, so this name cannot be put into a JSON
    // string. The whole answer is refused, where leaving the file out would hide it from the user.
    home.dir().write("in/\xff\xfe.txt", "");
    EXPECT_EQ(error_of("expand_inputs", {{"paths", {(home.path() / "in").string()}}, {"recursive", false}}),
              "path contains invalid UTF-8 characters");
}

// Without the system's software store, the LibreOffice install says so and nothing
// offers it.
TEST_F(DispatcherTest, LibreOfficeInstallWithoutASoftwareStoreSaysSo)
{
    // Points the system bus at a socket that does not exist, so that a PackageKit running on the
    // test machine cannot answer. The install then fails with a text, while the question whether
    // it can be offered is answered with a plain false.
    const testing::ScopedEnv no_system_bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ruvo-test-bus");
    EXPECT_EQ(error_of("install_libreoffice"), "the system's software store (PackageKit) is not available");
    EXPECT_EQ(call("can_install_libreoffice").json, "false");
}

// Without the window shell there is nothing to show a capture in; the arguments are
// still read first.
TEST_F(DispatcherTest, CaptureCommandsWithoutWindowsSaySo)
{
    const std::string no_windows = "screen capture needs the program's windows";
    EXPECT_EQ(error_of("capture_start", {{"mode", "color"}}), no_windows);
    EXPECT_EQ(error_of("capture_info", {{"index", 0}}), no_windows);
    EXPECT_EQ(error_of("capture_cancel"), no_windows);
    EXPECT_EQ(error_of("preview_info"), no_windows);
    // `Image` is refused for its spelling and not for the lack of windows, which shows that the
    // arguments are read first. In the same way the rectangle below holds only x, and the first
    // field it lacks is the one named.
    EXPECT_EQ(error_of("capture_start", {{"mode", "Image"}}),
              "invalid args `mode` for command `capture_start`: unknown variant `Image`, expected one of `image`, "
              "`text`, `color`, `record`, `gif`, `pick`, `scroll`");
    EXPECT_EQ(error_of("capture_finish", {{"index", 0}, {"rect", {{"x", 1}}}}),
              "invalid args `rect` for command `capture_finish`: missing field `y`");
}

// The file is checked first, then the options, and only then is the file probed.
TEST_F(DispatcherTest, AnEstimateRefusesAMissingFileAndBadOptionsBeforeProbing)
{
    const nlohmann::json target = {{"mode", {{"kind", "target"}, {"mb", 10}}}};
    const std::string missing = (home.path() / "gone.mp4").string();
    const std::string text = home.dir().write("in/notes.txt", "not a video").string();
    // The path does not exist either, but the missing options are what is reported: both arguments
    // are read before the file is looked at.
    EXPECT_EQ(error_of("estimate_compress", {{"path", "/x"}}),
              "invalid args `options` for command `estimate_compress`: command estimate_compress missing required key "
              "options");
    EXPECT_EQ(error_of("estimate_compress", {{"path", missing}, {"options", target}}), "File not found: " + missing);
    EXPECT_EQ(error_of("estimate_compress", {{"path", home.path().string()}, {"options", target}}),
              "Not a file: " + home.path().string());
    // The file exists but is no video, so the complaint about 0.1 MB shows that the options are
    // checked before probing. The next call sends a valid target of 10 MB and gets as far as
    // ffmpeg.
    EXPECT_EQ(
        error_of("estimate_compress", {{"path", text}, {"options", {{"mode", {{"kind", "target"}, {"mb", 0.1}}}}}}),
        "Invalid options: target size must be between 0.5 MB and 100 GB");
    EXPECT_EQ(error_of("estimate_compress", {{"path", text}, {"options", target}}),
              "Unsupported or damaged file: not a media file ffmpeg can read: notes.txt");
}

TEST_F(DispatcherTest, AReplacedHandlerRunsWhereItsCommandRunsAndRepliesOnce)
{
    const auto caller = std::this_thread::get_id();
    // Starts as true, so the false expected below can only come from the handler having run on a
    // thread other than the caller's. It is atomic because that thread writes it.
    std::atomic<bool> on_caller{true};
    dispatcher.set_handler("probe_media", [&](CommandCall& call) {
        on_caller = std::this_thread::get_id() == caller;
        return nlohmann::ordered_json{{"path", call.args.path("path")}};
    });
    EXPECT_EQ(call("probe_media", {{"path", "/v.mp4"}}).json, R"({"path":"/v.mp4"})");
    EXPECT_FALSE(on_caller); // a task command
    // Replacing works on an existing row only. A misspelt name throws, where quietly adding a row
    // would leave the real handler in use.
    EXPECT_THROW(dispatcher.set_handler("probe_Media", [](CommandCall&) { return nlohmann::ordered_json(nullptr); }),
                 std::out_of_range);

    // An ordinary exception thrown by a handler has to become a failed reply carrying its text,
    // and must not escape through invoke to the caller.
    dispatcher.set_handler("default_output_dir",
                           [](CommandCall&) -> nlohmann::ordered_json { throw std::runtime_error("plain failure"); });
    std::vector<Reply> replies;
    EXPECT_TRUE(dispatcher.invoke("default_output_dir", {}, [&](Reply reply) { replies.push_back(reply); }));
    ASSERT_EQ(replies.size(), 1U); // inline: answered before invoke returns
    EXPECT_EQ(replies[0].error_text(), "plain failure");
}

TEST_F(DispatcherTest, ASlowTaskDoesNotHoldUpAnInlineCommand)
{
    std::promise<void> release;
    dispatcher.set_handler("pdf_thumbnails", [gate = release.get_future().share()](CommandCall&) {
        gate.wait();
        return nlohmann::ordered_json::array();
    });
    std::promise<Reply> slow;
    EXPECT_TRUE(dispatcher.invoke("pdf_thumbnails", {}, [&](Reply reply) { slow.set_value(reply); }));
    // If inline commands queued behind running tasks, this call would wait until its time limit,
    // because the gate opens only after it.
    EXPECT_EQ(call("list_jobs").json, "[]");
    release.set_value();
    // Waiting for the late reply also keeps `slow`, which the callback holds by reference, alive
    // until the reply has come.
    EXPECT_EQ(slow.get_future().get().json, "[]");
}

TEST_F(DispatcherTest, TakeIntentAnswersThePendingIntentOnce)
{
    // The intent is put straight into the shared state, as code outside the commands would do it.
    // The first call empties the slot, so the second answers null.
    dispatcher.app().intent->put({"/recorder", "/videos/r.mp4"});
    EXPECT_EQ(call("take_intent").json, R"({"route":"/recorder","edit":"/videos/r.mp4"})");
    EXPECT_EQ(call("take_intent").json, "null");
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

// The commands and job kinds whose engines are bound: they reach the engine, not a refusal.
class BoundEnginesTest : public DispatcherTest
{
  protected:
    // The base fixture is built first, so home is ready here, but the dispatcher exists already
    // too: a model folder looked up while the state is made would miss this setting. It is undone
    // before the fake home is removed.
    testing::ScopedEnv models_{"RUVO_MODELS_DIR", (home.path() / "models").string()};
};

// The model folder lies in the fresh fake home, so nothing is installed whatever the machine
// itself holds. Cancelling with no download under way has to succeed too.
TEST_F(BoundEnginesTest, ModelCommandsAnswerFromTheModelStore)
{
    const Reply status = call("model_status");
    ASSERT_TRUE(status.ok) << status.json;
    const auto list = nlohmann::json::parse(status.json);
    ASSERT_EQ(list.size(), 6U);
    EXPECT_EQ(list[0]["id"], "speechStandard");
    EXPECT_EQ(list[0]["installed"], false);
    EXPECT_EQ(error_of("remove_model", {{"id", "Assistant"}}),
              "invalid args `id` for command `remove_model`: unknown variant `Assistant`, expected one of "
              "`speechStandard`, `speechBetter`, `background`, `faces`, `upscale`, `assistant`");
    EXPECT_TRUE(call("cancel_model_download").ok);
}

TEST_F(BoundEnginesTest, PdfJobsAreCheckedByThePdfOptionsAndTheModelStore)
{
    // A bare PDF header is enough here, since the test looks at what is queued and does not wait
    // for a job to finish.
    const auto a = home.dir().write("a.pdf", "%PDF-1.4");
    const auto b = home.dir().write("b.pdf", "%PDF-1.4");
    const auto c = home.dir().write("c.pdf", "%PDF-1.4");
    const auto out = (home.path() / "out").string();
    const auto enqueue = [&](const nlohmann::json& options, std::vector<std::string> inputs) {
        return call("enqueue_jobs", {{"tool", "pdf"}, {"inputs", inputs}, {"options", options}, {"outputDir", out}});
    };

    EXPECT_EQ(error_of("enqueue_jobs", {{"tool", "pdf"},
                                        {"inputs", {a.string()}},
                                        {"options", {{"op", "split"}, {"mode", {{"kind", "everyN"}, {"n", 0}}}}},
                                        {"outputDir", out}}),
              "Invalid options: pages per file must be at least 1");
    // These options are valid in themselves; the refusal comes from the empty model folder, before
    // a job is made.
    EXPECT_EQ(error_of("enqueue_jobs", {{"tool", "pdf"},
                                        {"inputs", {a.string()}},
                                        {"options", {{"op", "summarize"}, {"length", "short"}}},
                                        {"outputDir", out}}),
              "Invalid options: download the AI text model first (it is needed once)");
    EXPECT_EQ(error_of("enqueue_jobs", {{"tool", "screenshot"},
                                        {"inputs", {a.string()}},
                                        {"options", nlohmann::json::object()},
                                        {"outputDir", out}}),
              "Invalid options: screenshots are taken with the capture commands");
    // None of the three refusals may have left a job behind in the queue.
    EXPECT_EQ(call("list_jobs").json, "[]");

    // The number of jobs depends on the operation: merging three files is one job with three
    // inputs, while repairing two files is two jobs of one input each.
    const Reply merge = enqueue({{"op", "merge"}}, {a.string(), b.string(), c.string()});
    ASSERT_TRUE(merge.ok) << merge.json;
    EXPECT_EQ(nlohmann::json::parse(merge.json).size(), 1U);
    const Reply repair = enqueue({{"op", "repair"}}, {a.string(), b.string()});
    ASSERT_TRUE(repair.ok) << repair.json;
    EXPECT_EQ(nlohmann::json::parse(repair.json).size(), 2U);
    call("cancel_all");
}

// Both calls name the same missing file. A width of 140 passes and the file is reported; a width
// of -1 does not fit an unsigned 16-bit number and is reported before the file is looked for.
TEST_F(BoundEnginesTest, ThumbnailArgumentsAreCheckedBeforeThePdfIsRead)
{
    EXPECT_EQ(error_of("pdf_thumbnails", {{"path", "/no/such.pdf"}, {"width", 140}}), "File not found: /no/such.pdf");
    EXPECT_EQ(error_of("pdf_thumbnails", {{"path", "/no/such.pdf"}, {"width", -1}}),
              "invalid args `width` for command `pdf_thumbnails`: invalid value: -1, expected u16");
}

TEST_F(BoundEnginesTest, FormFieldsAnswerTheListingAsJson)
{
    testing::use_test_programs();
    const auto form = home.dir().write("form.pdf", testing::form_fixture_pdf());
    const Reply listing = call("pdf_form_fields", {{"path", form.string()}});
    ASSERT_TRUE(listing.ok) << listing.json;
    // Parsed as ordered_json because plain json sorts the keys of an object, and the comparison of
    // the fifth field below covers their order as well.
    const auto fields = nlohmann::ordered_json::parse(listing.json);
    ASSERT_EQ(fields.size(), 5U);
    EXPECT_EQ(fields[4].dump(),
              R"({"name":"size","kind":"radio","value":"M","options":["S","M","L"],"page":2,"label":"T-shirt size"})");

    // A PDF without a form is no error: its listing is an empty array, unlike that of a missing
    // file.
    const auto plain = home.dir().write("plain.pdf", testing::make_pdf(testing::letter_pages(1)));
    EXPECT_EQ(call("pdf_form_fields", {{"path", plain.string()}}).json, "[]");
    EXPECT_EQ(error_of("pdf_form_fields", {{"path", "/no/such.pdf"}}), "File not found: /no/such.pdf");
    EXPECT_EQ(error_of("pdf_form_fields", {{"path", 7}}),
              "invalid args `path` for command `pdf_form_fields`: invalid type: integer `7`, expected a string");
}

// The form-filling screen's listing of a form whose set-up keeps PDFium busy for many
// minutes ends, its worker with it, once the page says it no longer waits for it (the
// screen left, another file chosen): when the worker already reads, and when the page
// says so before the listing's task has started. Another listing goes on.
TEST_F(BoundEnginesTest, AFormListingNobodyWaitsForEndsItsWorker)
{
    testing::use_test_programs();
    // As the program reads: in workers.
    struct ReadsInWorkers {
        ReadsInWorkers()
        {
            set_reading_runner(pdf_readings_in_workers([] { return std::size_t{1}; }));
        }
        // Done in a destructor because a failed ASSERT returns from the test at once. The runner
        // would otherwise stay set for the tests that follow in this process.
        ~ReadsInWorkers() { set_reading_runner(nullptr); }
    } const reads_in_workers;
    // The large count keeps the listing busy far longer than the test needs, so it cannot finish
    // by itself before it is stopped.
    const auto huge = home.dir().write("huge.pdf", testing::many_fields_pdf(1, 150'000));
    const auto form = home.dir().write("form.pdf", testing::form_fixture_pdf());
    // This test's own workers, not those of other tests running on the machine.
    const auto workers = [] {
        // The search by name finds such workers across the machine; keeping those in this
        // process's own tree leaves out the ones of tests running beside it.
        std::vector<pid_t> own;
        const std::vector<pid_t> tree = testing::process_tree(::getpid());
        for (const pid_t pid : testing::processes_mentioning("", "ruvo-job-worker"))
            if (std::ranges::find(tree, pid) != tree.end()) own.push_back(pid);
        return own;
    };
    // In the first round the stop is sent once a worker is seen running; in the second it follows
    // the invoke directly, with no wait for the task to begin.
    for (const bool worker_started : {true, false}) {
        auto answered = std::make_shared<std::promise<Reply>>();
        ASSERT_TRUE(dispatcher.invoke("pdf_form_fields", {{"path", huge.string()}, {"request", "fill-1"}},
                                      [answered](Reply reply) { answered->set_value(std::move(reply)); }));
        std::vector<pid_t> running;
        if (worker_started) {
            // The worker starts at some moment after invoke returns, so the process list is polled
            // every 20 ms until it shows or the limit passes.
            const auto deadline = std::chrono::steady_clock::now() + testing::kEventLimit;
            while ((running = workers()).empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(20ms);
            ASSERT_EQ(running.size(), 1U);
        }
        // stop_waiting runs inline, so it gets through while the listing still occupies its task.
        // The id `fill-1` is what ties it to that listing.
        EXPECT_EQ(call("stop_waiting", {{"request", "fill-1"}}).json, "null");
        for (const pid_t pid : running)
            EXPECT_TRUE(testing::process_ends_soon(pid)) << "the worker " << pid << " still runs";
        // A stopped listing still owes its one reply, and that reply says Cancelled. The wait is
        // asserted first, so a listing that never answers fails the test instead of hanging in
        // get.
        auto reply = answered->get_future();
        ASSERT_EQ(reply.wait_for(testing::kEventLimit), std::future_status::ready) << worker_started;
        EXPECT_EQ(reply.get().error_text(), "Cancelled") << worker_started;
        EXPECT_TRUE(workers().empty()) << worker_started;
    }
    // A request id no call has any more is no error, and stops no other listing.
    EXPECT_EQ(call("stop_waiting", {{"request", "fill-1"}}).json, "null");
    // A new id after the stop: the listing runs to its end and finds the five fields, so the
    // earlier request leaves nothing behind that cancels later ones.
    const Reply listing = call("pdf_form_fields", {{"path", form.string()}, {"request", "fill-2"}});
    ASSERT_TRUE(listing.ok) << listing.json;
    EXPECT_EQ(nlohmann::json::parse(listing.json).size(), 5U);
}

// A folder is refused while the PDF engine is busy elsewhere: the command does not
// wait for the engine to check its path.
TEST_F(BoundEnginesTest, FormFieldsRefuseAFolderWithoutWaitingForTheEngine)
{
    // The engine is held by another thread, which lets go at the latest after 10 s so
    // that a command that does wait ends the test with a failure, not a hang.
    std::promise<void> held;
    // Two signals: `held` says that the lock is taken, `finished` lets the holder release it. The
    // jthread is declared after `held`, so it is joined before the promise it refers to is
    // destroyed.
    std::promise<void> finished;
    std::jthread holder([&held, done = finished.get_future()] {
        pdfium::pdfium_lock().lock({});
        held.set_value();
        done.wait_for(testing::kEventLimit);
        pdfium::pdfium_lock().unlock();
    });
    // Without this wait the command could run before the lock is taken, and would pass without
    // showing anything.
    held.get_future().wait();
    EXPECT_EQ(error_of("pdf_form_fields", {{"path", home.path().string()}}), "Not a file: " + home.path().string());
    // Lets the holder go at once, so that the join at the end of the test does not last until its
    // time limit.
    finished.set_value();
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

// Beside the rows it is given, a dispatcher answers only its own "stop_waiting".
TEST(DispatcherOfATable, RunsOnlyTheRowsItIsGivenAndThoseAddedAfter)
{
    CommandTable table;
    table.add_inline("echo", [](CommandCall& call) { return nlohmann::ordered_json(call.args.string("text")); });
    table.add_task("later", [](CommandCall&) { return nlohmann::ordered_json(nullptr); });
    Dispatcher dispatcher(std::make_shared<AppState>(), std::move(table));
    // The names come back sorted and not in the order of adding: stand_in, added last below,
    // appears between later and stop_waiting.
    EXPECT_EQ(dispatcher.names(), (std::vector<std::string>{"echo", "later", "stop_waiting"}));
    EXPECT_EQ(dispatcher.find("later")->runs, Runs::Task);
    // A command of the program, but no row of this table: the dispatcher must not fall back on the
    // program's commands.
    EXPECT_FALSE(dispatcher.invoke("list_jobs", {}, [](Reply) { ADD_FAILURE() << "replied"; }));

    std::vector<Reply> replies;
    EXPECT_TRUE(dispatcher.invoke("echo", {{"text", "hi"}}, [&](Reply reply) { replies.push_back(reply); }));
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].json, R"("hi")");

    // A row added after construction is known from then on, just like those the table brought.
    dispatcher.add({"stand_in", Runs::Inline, [](CommandCall&) { return nlohmann::ordered_json(1); }});
    EXPECT_EQ(dispatcher.names(), (std::vector<std::string>{"echo", "later", "stand_in", "stop_waiting"}));
}

} // namespace
} // namespace ruvo
