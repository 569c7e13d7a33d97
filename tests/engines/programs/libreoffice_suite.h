#pragma once
// What the suites of the real LibreOffice start from: private home, data and temporary
// folders made once for the suite, the system's soffice and the profile it runs on.
// Each test is skipped where LibreOffice is not installed.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/docs/doc_test_tools.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/office_worker_pool.h"
#include "platform/folders.h"
#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class LibreOfficeSuite : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        soffice = find_soffice(std::nullopt);
        if (!soffice) return;
        dir = new ScratchDir;
        env = private_folders(dir->path(), dir->path());
        profile = profile_url(libreoffice_profile_dir(data_home(), dir->path()));
    }

    static void TearDownTestSuite()
    {
        env.clear();
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        if (!soffice) GTEST_SKIP() << "LibreOffice is not installed";
    }

    // Nothing the run started is left once the warm office has been stopped as at quit:
    // no LibreOffice on our profiles, no work folder.
    static void expect_nothing_left()
    {
        stop_office_workers();
        EXPECT_EQ(processes_with(profile), std::vector<pid_t>{});
        for (const auto& entry : std::filesystem::directory_iterator(*dir / "tmp"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }

    static inline std::optional<std::filesystem::path> soffice;
    static inline ScratchDir* dir = nullptr;
    static inline std::vector<std::unique_ptr<ScopedEnv>> env;
    static inline std::string profile;
};

} // namespace ruvo::testing
