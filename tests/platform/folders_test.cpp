/*
 * Checks where the program's folders land for given environment variables and a given
 * user-dirs.dirs. Each ScopedEnv holds for its scope only, so the inner block tests the fallbacks
 * and the lines after it test absolute overrides.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

TEST(Folders, FollowTheXdgRulesAndIgnoreRelativeOverrides)
{
    testing::ScratchDir home;
    testing::ScopedEnv home_env("HOME", home.path().string());
    {
        // A relative path and an empty value are both ignored, and the defaults under HOME apply.
        testing::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        testing::ScopedEnv data("XDG_DATA_HOME", "");
        testing::ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
        EXPECT_EQ(config_home(), home.path() / ".config");
        EXPECT_EQ(roaming_app_dir(), home.path() / ".config" / "com.ruvotools.docs");
        EXPECT_EQ(local_app_dir(), home.path() / ".local/share" / "com.ruvotools.docs");
        EXPECT_EQ(cache_app_dir(), home.path() / ".cache" / "com.ruvotools.docs");
    }
    testing::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "cfg").string());
    testing::ScopedEnv cache("XDG_CACHE_HOME", (home.path() / "tmp-cache").string());
    EXPECT_EQ(roaming_app_dir(), home.path() / "cfg" / "com.ruvotools.docs");
    EXPECT_EQ(cache_app_dir(), home.path() / "tmp-cache" / "com.ruvotools.docs");

    // The file sits in cfg, so it is found only if the lookup follows XDG_CONFIG_HOME. One entry
    // is absolute, the other is $HOME itself, which must be expanded.
    home.write("cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME\"\n");
    EXPECT_EQ(pictures_dir(), std::filesystem::path("/srv/pictures"));
    EXPECT_EQ(documents_dir(), home.path());

    // The file in cfg can still be reached, but its $HOME has nothing to expand to, so there is no
    // documents folder.
    testing::ScopedEnv no_home("HOME", "");
    EXPECT_FALSE(documents_dir());
}

} // namespace
} // namespace ruvo
