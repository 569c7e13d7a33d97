// Work handed to the main thread from elsewhere runs there, and only there: GTK and
// WebKit must never be touched from a worker.

#include <gtest/gtest.h>

#include <thread>

#include "shell/shell_impl.h"
#include "shell/shell_support.h"

namespace ruvo::testing
{
namespace
{

TEST(RunOnMain, WorkFromAWorkerWaitsForTheMainLoop)
{
    TestShell t;
    const auto main_id = std::this_thread::get_id();
    std::thread::id ran_on;
    bool ran = false;
    // The main thread is not turning its loop while the worker hands the work over
    // (it waits for the worker): the work must still not run on the worker.
    std::thread([&] { run_on_main([&] { ran_on = std::this_thread::get_id(), ran = true; }); }).join();
    EXPECT_FALSE(ran) << "the work ran before the main loop turned";
    ASSERT_TRUE(spin_until([&] { return ran; }));
    EXPECT_EQ(ran_on, main_id);

    // On the main thread it runs at once.
    bool at_once = false;
    run_on_main([&] { at_once = true; });
    EXPECT_TRUE(at_once);
}

} // namespace
} // namespace ruvo::testing
