/*
 * Checks the app preferences from JSON to file, memory and job queue. The first tests call the
 * pure functions alone; the fixture's tests use a fake home, a Prefs object and a real JobQueue. A
 * save has to reach all three places or, when it fails, leave them as they were, so the failure
 * tests look at more than the error.
 */
#include "state/prefs.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "jobs/queue.h"
#include "platform/fake_home.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

TEST(AutoParallelJobs, IsHalfTheProcessorsFromTwoToFour)
{
    // Half of 6 is 3 and is used as it is; half of 1 rounds down to 0 and is raised to 2; half of
    // 64 is 32 and is cut to 4.
    const std::vector<std::pair<unsigned, std::uint32_t>> cases{{1, 2}, {2, 2}, {3, 2}, {4, 2},
                                                                {6, 3}, {8, 4}, {64, 4}};
    for (const auto& [cpus, jobs] : cases)
        EXPECT_EQ(auto_parallel_jobs(cpus), jobs) << cpus;
}

TEST(AppPrefsJson, MissingFieldsTakeDefaultsAndWrongTypesAreRefusedWithAReason)
{
    EXPECT_EQ(app_prefs_from_json(nlohmann::json::object()), AppPrefs{});
    EXPECT_EQ(app_prefs_from_json(nlohmann::json::parse(R"({"parallelJobs":3,"other":1})")), (AppPrefs{3, true}));
    // A null count is a valid value that means no number was chosen, so it is not refused as a
    // wrong type.
    EXPECT_EQ(app_prefs_from_json(nlohmann::json::parse(R"({"parallelJobs":null,"hardwareEncoding":false})")),
              (AppPrefs{std::nullopt, false}));

    const std::vector<std::pair<std::string, std::string>> bad{
        {"[]", "invalid type: sequence, expected struct AppPrefs"},
        {R"({"parallelJobs":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"parallelJobs":1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"hardwareEncoding":"yes"})", "invalid type: string \"yes\", expected a boolean"},
    };
    for (const auto& [text, reason] : bad) {
        try {
            app_prefs_from_json(nlohmann::json::parse(text));
            ADD_FAILURE() << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), reason) << text;
        }
    }
}

class PrefsFileTest : public ::testing::Test
{
  protected:
    std::filesystem::path file() const { return home.config() / "com.ruvotools.docs" / "app.json"; }
    void write_file(const std::string& text) const
    {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << text;
    }

    testing::FakeHome home;
    std::shared_ptr<JobQueue> jobs = JobQueue::create(nullptr);
    Prefs prefs;
};

TEST_F(PrefsFileTest, LivesInTheSettingsFolder)
{
    EXPECT_EQ(app_prefs_path(), file());
}

TEST_F(PrefsFileTest, ADamagedOrMissingFileGivesTheDefaultsAndAHandEditedNumberIsBroughtIntoRange)
{
    EXPECT_EQ(load_app_prefs(), AppPrefs{});
    // A number of the right type but out of range is moved to the nearest bound, 40 to 16 and 0 to
    // 1, and the other field is kept. Text that does not parse or has a wrong type gives the
    // defaults.
    const std::vector<std::pair<std::string, AppPrefs>> cases{
        {"", {}},
        {"not json", {}},
        {R"({"parallelJobs":"3"})", {}},
        {R"({"parallelJobs":3} x)", {}},
        {R"({"parallelJobs":3})", {3, true}},
        {R"({"parallelJobs":40,"hardwareEncoding":false})", {16, false}},
        {R"({"parallelJobs":0})", {1, true}},
    };
    for (const auto& [text, expected] : cases) {
        write_file(text);
        EXPECT_EQ(load_app_prefs(), expected) << text;
    }
    // The file of the last case still exists, so these defaults come from having no path at all.
    EXPECT_EQ(load_app_prefs(std::nullopt), AppPrefs{});
}

TEST_F(PrefsFileTest, SavingWritesThePrettyFileThenMemoryThenTheQueue)
{
    const AppPrefs saved = save_app_prefs({3, false}, prefs, *jobs);
    EXPECT_EQ(saved, (AppPrefs{3, false}));
    EXPECT_EQ(testing::read_file(file()), "{\n  \"parallelJobs\": 3,\n  \"hardwareEncoding\": false\n}");
    EXPECT_EQ(prefs.get(), saved);
    EXPECT_EQ(jobs->parallel_limit(), 3U);
    EXPECT_EQ(load_app_prefs(), saved);

    // Saving the defaults must undo the earlier choice: the count is written as null and the queue
    // goes back from 3 to the automatic limit.
    save_app_prefs({}, prefs, *jobs);
    EXPECT_EQ(testing::read_file(file()), "{\n  \"parallelJobs\": null,\n  \"hardwareEncoding\": true\n}");
    EXPECT_EQ(jobs->parallel_limit(), auto_parallel_jobs());
}

TEST_F(PrefsFileTest, AnOutOfRangeNumberChangesNothing)
{
    // Saves a good value first, so that the refused saves have something to leave intact.
    save_app_prefs({2, true}, prefs, *jobs);
    // The nearest values outside either end of the range. Loading would correct them, but saving
    // must refuse them.
    for (const std::uint32_t wrong : {0U, 17U}) {
        EXPECT_EQ(testing::error_text([&] {
                      save_app_prefs({wrong, true}, prefs, *jobs);
                  }),
                  "Invalid options: parallel jobs must be between 1 and 16")
            << wrong;
    }
    EXPECT_EQ(prefs.get(), (AppPrefs{2, true}));
    EXPECT_EQ(load_app_prefs(), (AppPrefs{2, true}));
    EXPECT_EQ(jobs->parallel_limit(), 2U);
}

TEST_F(PrefsFileTest, WithoutASettingsFolderNothingIsSaved)
{
    EXPECT_EQ(testing::error_text([&] {
                  save_app_prefs({2, true}, prefs, *jobs, std::nullopt);
              }),
              "no settings folder");
    EXPECT_EQ(prefs.get(), AppPrefs{});
}

TEST_F(PrefsFileTest, AFolderThatCannotBeMadeIsAnIoErrorAndMemoryStaysUnchanged)
{
    std::filesystem::create_directories(home.config());
    // A plain file takes the folder's name, so creating the folder fails.
    std::ofstream(home.config() / "com.ruvotools.docs") << "a file where the folder should be";
    try {
        save_app_prefs({2, true}, prefs, *jobs);
        ADD_FAILURE();
    } catch (const EngineError& error) {
        // Tests the kind rather than the message, since the wording comes from the system.
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
    }
    EXPECT_EQ(prefs.get(), AppPrefs{});
    // The queue still has the limit it was created with; a save that got through would have made
    // it 2.
    EXPECT_EQ(jobs->parallel_limit(), 1U);
}

} // namespace
} // namespace ruvo
