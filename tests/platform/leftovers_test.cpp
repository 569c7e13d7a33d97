/*
 * Checks that the clean-up removes what killed runs left in the settings and temporary folders and
 * leaves everything else in place.
 */
#include "platform/leftovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;

TEST(RemoveLeftovers, TakesSettingsTemporariesOfOlderVersionsAndKeepsTheSettings)
{
    ScratchDir records;
    ScratchDir settings;
    ScratchDir temp;
    // The clean-up looks for work folders under TMPDIR, so this must be set before the call, or it
    // would search the machine's own temporary folder.
    const testing::ScopedEnv temp_env("TMPDIR", temp.path().string());
    const std::string id = "0123456789abcdef0123456789abcdef";
    for (const std::string& name :
         std::vector<std::string>{"app.json", "capture.json", ".app.json." + id + ".part",
                                  ".capture.json." + id + ".part", ".app.json.part", ".ruvo-" + id + ".part"})
        settings.write(name, "{}");
    // The folder is not empty, so it has to be removed with its contents.
    temp.write("ruvo-work-" + id + "/piece.pdf", "left by a killed run");

    const LeftoversRemoved removed = remove_leftovers(records.path(), settings.path());
    // The two are the app.json and capture.json temporaries with the long id. The .app.json.part
    // file has no id and stays.
    EXPECT_EQ(removed.settings_temps, 2U);
    EXPECT_EQ(removed.work_dirs, 1U);
    // A short-named temporary may be a running copy's save: its record decides, not its name.
    EXPECT_EQ(settings.names(),
              (std::vector<std::string>{".app.json.part", ".ruvo-" + id + ".part", "app.json", "capture.json"}));
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
}

} // namespace
} // namespace ruvo
