/*
 * Checks how capture settings are located, read, written and applied, and what a failed background
 * capture prints. Most tests put raw text in capture.json under a fake home and compare what the
 * loader gives with settings built from the defaults. Saves are checked from both sides: a refused
 * one must leave the disk as it was, an accepted one must load back as the expected value. The
 * last fixture test goes through AppState with a recorder in place of real events.
 */
#include "state/capture_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/error.h"
#include "platform/fake_home.h"
#include "support/error_text.h"
#include "support/recorded_events.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// The home member comes first, so the fake home stands before the recorder and the app are made
// and outlives both.
class CaptureSettingsTest : public ::testing::Test
{
  protected:
    // The app and the test share one recorder, so events sent through the app can be read back
    // from the test's own pointer.
    CaptureSettingsTest() { app.events = events; }
    // Spelled out by hand rather than asked of capture_settings_path(), so that the tests can
    // check that function against it.
    fs::path file() const { return home.config() / "com.ruvotools.docs" / "capture.json"; }
    void write_file(const std::string& text) const
    {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty text, not as an error.
    std::string file_text() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Starts from the defaults and applies the change, so a case names just the fields in which it
    // differs.
    static CaptureSettings with(const std::function<void(CaptureSettings&)>& change)
    {
        CaptureSettings settings;
        change(settings);
        return settings;
    }

    testing::FakeHome home;
    std::shared_ptr<testing::RecordedEvents> events = std::make_shared<testing::RecordedEvents>();
    AppState app;
};

TEST_F(CaptureSettingsTest, LiveBesideAppJsonAndDefaultToThePicturesFolder)
{
    // Nothing has been written yet, so this also shows that a missing file loads as the defaults.
    EXPECT_EQ(capture_settings_path(), file());
    EXPECT_EQ(load_capture_settings(), CaptureSettings{});
    EXPECT_EQ(default_screenshot_dir(), home.path() / "Pictures" / "Ruvo Screenshots");

    // The Pictures entry of the user's folders wins over the conventional name.
    fs::create_directories(home.config());
    std::ofstream(home.config() / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(default_screenshot_dir(), home.path() / "Bilder" / "Ruvo Screenshots");

    // A stored folder is answered as it stands, even when it is gone.
    EXPECT_EQ(default_screenshot_dir(with([](auto& s) { s.screenshot_dir = "/gone/shots"; })), "/gone/shots");
}

TEST_F(CaptureSettingsTest, TheFileIsReadLenientlyButAnyFlawGivesEveryDefault)
{
    const Shortcuts stored{"Alt+1", "Alt+2", "Alt+3", "Alt+4"};
    struct Case {
        std::string text;
        CaptureSettings expected;
    };
    // Each text is paired with what loading it must give; {} stands for plain defaults. Leniency
    // covers unknown keys, any key order and missing fields. A wrong type, a repeated known key or
    // text after the value costs everything: a good "delay":5 followed by x still loads as delay
    // 0. The delay's bounds are those of an unsigned 32-bit number, so 4294967295 is kept and
    // 4294967296 is a flaw.
    const std::vector<Case> cases{
        {R"({"delay":5})", with([](auto& s) { s.delay = 5; })},
        {R"({"shortcuts":{"image":"Alt+1","text":"Alt+2","record":"Alt+3"}})", with([](auto& s) {
             // The file names three of the four shortcuts; the absent colour one takes its own
             // default without disturbing the others.
             s.shortcuts = {"Alt+1", "Alt+2", "Alt+3", default_shortcuts().color};
         })},
        {R"( {"trayNoticeShown":true,"other":[1,{"x":2}],"delay":4294967295,
              "shortcuts":{"color":"Alt+4","record":"Alt+3","text":"Alt+2","image":"Alt+1","extra":1}} )",
         with([&](auto& s) {
             s.shortcuts = stored;
             // Reading checks just that the number fits its type. The rule that a delay is 0, 3, 5
             // or 10 belongs to saving, so this value loads unchanged.
             s.delay = 4294967295u;
             s.tray_notice_shown = true;
         })},
        {R"({"screenshotDir":"/shots","ocrLanguages":["amh","amh"],"autostartInitialized":true})", with([](auto& s) {
             s.screenshot_dir = "/shots";
             // Repeated languages are kept as they stand, not merged.
             s.ocr_languages = {"amh", "amh"};
             s.autostart_initialized = true;
         })},
        {R"({"screenshotDir":null,"ocrLanguages":[]})", with([](auto& s) { s.ocr_languages = {}; })},
        // The compact form: the values in field order, missing trailing ones defaulted.
        {R"([["Alt+1","Alt+2"],3])", with([](auto& s) {
             // The inner array is positional too: its two values fill image and text, while record
             // and color stay at their defaults.
             s.shortcuts.image = "Alt+1";
             s.shortcuts.text = "Alt+2";
             s.delay = 3;
         })},
        {R"([["Alt+1","Alt+2","Alt+3","Alt+4"],10,"/shots",["eng"],true,true])",
         with([&](auto& s) { s = {stored, 10, "/shots", {"eng"}, true, true}; })},
        // Flaws: the stored shortcuts and folder are lost with the bad field.
        {R"({"shortcuts":{"image":"Alt+1"},"screenshotDir":"/shots","delay":"5"})", {}},
        {"\xEF\xBB\xBF{\"delay\":5}", {}},
        {R"({"delay":5,"delay":3})", {}},
        {R"({"shortcuts":{"image":"Alt+1","image":"Alt+2"}})", {}},
        {R"({"delay":null})", {}},
        {R"({"delay":-1})", {}},
        {R"({"delay":1.5})", {}},
        {R"({"delay":5.0})", {}},
        {R"({"delay":4294967296})", {}},
        {R"({"shortcuts":{"image":5}})", {}},
        {R"({"shortcuts":null})", {}},
        {R"({"ocrLanguages":["eng","fra"]})", {}},
        {R"({"autostartInitialized":"true"})", {}},
        {R"({"delay":5} x)", {}},
        {R"({"delay":5})"
         "\n{}",
         {}},
        {R"([["Alt+1"],0,null,[],false,false,1])", {}},
        {"5", {}},
        {"", {}},
        {"not json", {}},
        // Nested past what any settings file holds: refused before it is built.
        {R"({"delay":5,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", {}},
    };
    for (const auto& [text, expected] : cases) {
        // Each round overwrites the file, so no case sees the text of the one before.
        write_file(text);
        EXPECT_EQ(load_capture_settings(), expected) << text;
    }
}

TEST_F(CaptureSettingsTest, AnArgumentOfTheWrongShapeIsRefusedWithAReason)
{
    // The reasons tell a wrong type from a number out of range: the text "5" is an invalid type
    // for the delay, while -3 is an integer but an invalid value. In the last case seven values
    // are given for six fields.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"5", "invalid type: integer `5`, expected struct CaptureSettings"},
        {R"({"shortcuts":"Alt+1"})", "invalid type: string \"Alt+1\", expected struct Shortcuts"},
        {R"({"delay":"5"})", "invalid type: string \"5\", expected u32"},
        {R"({"delay":-3})", "invalid value: integer `-3`, expected u32"},
        {R"({"screenshotDir":7})", "invalid type: integer `7`, expected path string"},
        {R"({"ocrLanguages":["fra"]})", "unknown variant `fra`, expected one of `eng`, `amh`"},
        {R"({"trayNoticeShown":null})", "invalid type: null, expected a boolean"},
        {R"([[],0,null,[],false,false,1])", "invalid length 7, expected fewer elements in array"},
    };
    for (const auto& [text, reason] : cases) {
        try {
            // Here the conversion is called directly, so its exception reaches the test instead of
            // turning into defaults. A text that is not JSON would throw another type and fail the
            // test.
            capture_settings_from_json(nlohmann::json::parse(text));
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), reason) << text;
        }
    }
}

TEST_F(CaptureSettingsTest, TheFileIsWrittenPrettyPrintedInFieldOrder)
{
    // The whole text is compared, so the two-space indent, the field order and the lack of a final
    // newline are all part of the check.
    EXPECT_EQ(capture_settings_file_text({}), R"({
  "shortcuts": {
    "image": "CommandOrControl+Shift+X",
    "text": "CommandOrControl+Shift+Alt+T",
    "record": "CommandOrControl+Shift+Alt+R",
    "color": "CommandOrControl+Shift+Alt+C"
  },
  "delay": 0,
  "screenshotDir": null,
  "ocrLanguages": [
    "eng",
    "amh"
  ],
  "autostartInitialized": false,
  "trayNoticeShown": false
})");
    const auto text = capture_settings_file_text(with([](auto& s) {
        s.screenshot_dir = "/home/zoë/\"shots\"";
        s.ocr_languages = {};
    }));
    // The two leading spaces belong to the searched text and pin the indent as well.
    EXPECT_NE(text.find(R"(  "screenshotDir": "/home/zoë/\"shots\"",)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(  "ocrLanguages": [],)"), std::string::npos) << text;
    // The byte 0xff never occurs in UTF-8, so this path has no JSON form and the writer throws
    // rather than altering it.
    EXPECT_EQ(testing::error_text(
                  [] { capture_settings_file_text(with([](auto& s) { s.screenshot_dir = "/shots/\xff"; })); }),
              "path contains invalid UTF-8 characters");
}

TEST_F(CaptureSettingsTest, ASaveIsRefusedWithOneMessagePerRuleAndNothingCreatedOrWritten)
{
    // The loader would accept this text but the writer would never produce it, so any write by a
    // refused save shows as a change.
    write_file("{}");
    // Neither level of this folder exists. Cases that pair it with another flaw show that checking
    // comes before creating.
    const fs::path folder = home.path() / "new" / "shots";
    const fs::path a_file = home.path() / "a-file";
    std::ofstream(a_file) << "x";
    struct Case {
        CaptureSettings settings;
        std::string error;
    };
    const std::vector<Case> cases{
        {with([&](auto& s) {
             s.delay = 7;
             s.screenshot_dir = folder;
         }),
         "Invalid options: delay must be 0, 3, 5 or 10 seconds"},
        {with([](auto& s) { s.delay = 4; }), "Invalid options: delay must be 0, 3, 5 or 10 seconds"},
        {with([](auto& s) { s.delay = 11; }), "Invalid options: delay must be 0, 3, 5 or 10 seconds"},
        {with([](auto& s) { s.delay = 30; }), "Invalid options: delay must be 0, 3, 5 or 10 seconds"},
        {with([&](auto& s) {
             s.shortcuts.text = "";
             s.screenshot_dir = folder;
         }),
         "Invalid options: \"\" is not a valid shortcut"},
        {with([](auto& s) { s.shortcuts.record = "Ctrl+Hyper+R"; }),
         "Invalid options: \"Ctrl+Hyper+R\" is not a valid shortcut"},
        // The first bad text in field order is the one named.
        {with([](auto& s) {
             // Field order is image, text, record, color, so the bad text shortcut is named
             // although color was set first.
             s.shortcuts.color = "C";
             s.shortcuts.text = "T+";
         }),
         "Invalid options: \"T+\" is not a valid shortcut"},
        {with([](auto& s) {
             // Shortcuts are compared without regard to case, and the message quotes the spelling
             // of the earlier field.
             s.shortcuts.image = "Ctrl+Shift+x";
             s.shortcuts.text = "ctrl+shift+X";
         }),
         "Invalid options: \"Ctrl+Shift+x\" is used twice"},
        {with([](auto& s) { s.shortcuts.color = s.shortcuts.record; }),
         "Invalid options: \"CommandOrControl+Shift+Alt+R\" is used twice"},
        {with([&](auto& s) { s.screenshot_dir = a_file; }), "Not a folder: " + a_file.string()},
    };
    for (const auto& [settings, error] : cases) {
        // error_text() gives an empty string when nothing is thrown, so a save that was wrongly
        // accepted fails this comparison.
        EXPECT_EQ(testing::error_text([&] { save_capture_settings(settings); }), error);
        // Looking for the parent catches a folder that was created only halfway.
        EXPECT_FALSE(fs::exists(home.path() / "new")) << error;
        EXPECT_EQ(file_text(), "{}") << error;
    }
}

TEST_F(CaptureSettingsTest, ASaveReplacesTheFileWholeKeepingTheStoredFlags)
{
    // Holds one flag and leaves the other out, so the stored flags are true for autostart and
    // false for the tray notice.
    write_file(R"({"autostartInitialized":true,"delay":3})");
    const fs::path folder = home.path() / "new" / "shots";
    // Two texts for one combination are different texts: accepted.
    const auto wanted = with([&](auto& s) {
        s.shortcuts.image = "Ctrl+Shift+X";
        s.shortcuts.text = "CommandOrControl+Shift+X";
        s.delay = 10;
        s.screenshot_dir = folder;
        s.ocr_languages = {};
        // Both flags are asked for as the opposite of what is stored, so the test can tell whose
        // values win.
        s.autostart_initialized = false;
        s.tray_notice_shown = true;
    });
    // A save returns the settings that were in force before it, here the delay of 3 from the file.
    const CaptureSettings previous = save_capture_settings(wanted);
    EXPECT_EQ(previous.delay, 3u);
    EXPECT_TRUE(fs::is_directory(folder));

    // What must be on disk: everything asked for, except the two flags, which stay as the file had
    // them.
    auto stored = wanted;
    stored.autostart_initialized = true;
    stored.tray_notice_shown = false;
    EXPECT_EQ(load_capture_settings(), stored);
    EXPECT_EQ(file_text(), capture_settings_file_text(stored));
    // The file was renamed into place: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CaptureSettingsTest, ASaveWithoutASettingsFolderSavesNothing)
{
    // These override the fake home for this test, leaving no place to derive a path from. Loading
    // then falls back to the defaults, while saving has to report an error.
    testing::ScopedEnv no_home("HOME", ""), no_config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(capture_settings_path(), std::nullopt);
    EXPECT_EQ(load_capture_settings(), CaptureSettings{});
    EXPECT_EQ(testing::error_text([] { save_capture_settings({}); }), "no settings folder");
}

TEST_F(CaptureSettingsTest, WithoutADesktopShortcutsReportUnregisteredAndNoEvent)
{
    // Loading does not check shortcut texts, so "nonsense" is kept and must be reported under its
    // own name; saving would refuse it.
    write_file(R"({"shortcuts":{"image":"Alt+1","text":"nonsense"}})");
    const std::vector<ShortcutStatus> stored{{"Alt+1", false},
                                             {"nonsense", false},
                                             {"CommandOrControl+Shift+Alt+R", false},
                                             {"CommandOrControl+Shift+Alt+C", false}};
    // One status per shortcut in field order, with defaults for the two the file leaves out.
    EXPECT_EQ(shortcut_statuses(app), stored);
    EXPECT_EQ(shortcut_statuses_json(stored).dump(),
              R"([["Alt+1",false],["nonsense",false],["CommandOrControl+Shift+Alt+R",false],)"
              R"(["CommandOrControl+Shift+Alt+C",false]])");

    register_stored_capture_shortcuts(app);
    // The statuses returned describe the new settings, and the first one belongs to the image
    // shortcut.
    const auto statuses = set_capture_settings(app, with([](auto& s) { s.shortcuts.image = "Alt+9"; }));
    EXPECT_EQ(statuses.front(), (ShortcutStatus{"Alt+9", false}));
    // Checked last, so it covers both the registration at start and the change of settings.
    EXPECT_TRUE(events->lines().empty());
}

TEST(BackgroundCapture, PrintsOneLineWhenTheCaptureFails)
{
    // Both start with values the first call must change, so the checks at the end prove that the
    // callback ran with the right arguments.
    CaptureMode started = CaptureMode::Scroll;
    bool from_main = true;
    ::testing::internal::CaptureStderr();
    background_capture(
        [&](CaptureMode mode, bool from_main_window) {
            started = mode;
            from_main = from_main_window;
        },
        CaptureMode::Color);
    // The exception must stay inside background_capture(); if it escaped, the test would fail
    // here.
    background_capture([](CaptureMode, bool) { throw EngineError::message("no screen"); }, CaptureMode::Image);
    // An exact match, so the successful first capture must have printed nothing.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "capture failed: no screen\n");
    EXPECT_EQ(started, CaptureMode::Color);
    EXPECT_FALSE(from_main);
}

} // namespace
} // namespace ruvo
