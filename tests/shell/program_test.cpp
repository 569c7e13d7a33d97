// The whole program, started as a user starts it, on the test's own display.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <algorithm>
#include <set>

#include "platform/child_process.h"
#include "shell/shell_support.h"
#include "shell/x11_window.h"

#include "support/processes.h"
#include "support/waits.h"

extern char** environ;

namespace ruvo::testing
{
namespace
{

pid_t launch()
{
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(RUVO_EXECUTABLE), const_cast<char*>("--minimized"), nullptr};
    EXPECT_EQ(posix_spawn(&pid, RUVO_EXECUTABLE, nullptr, nullptr, argv, environ), 0);
    return pid;
}

// Exit code of a process that ended within the limit, or nothing.
std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// How many different colours the screen shows in the window's area; saves the shot.
std::size_t colours_in(const FoundWindow& window, const std::filesystem::path& save_to)
{
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gdk_get_default_root_window(), window.x, window.y, window.width, window.height);
    if (shot == nullptr) return 0;
    std::set<std::uint32_t> colours;
    int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* pixels = gdk_pixbuf_read_pixels(shot);
    for (int y = 0; y < window.height; y += 4) {
        for (int x = 0; x < window.width; x += 4) {
            const guchar* p = pixels + y * stride + x * channels;
            colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
        }
    }
    gdk_pixbuf_save(shot, save_to.c_str(), "png", nullptr, nullptr);
    g_object_unref(shot);
    return colours.size();
}

TEST(Program, StartsOnceShowsItsWindowAndHandsOverLaterLaunches)
{
    TestHome home;
    // Its converters there to be found, as an installed program's are.
    const ScopedEnv bin_dir("RUVO_BIN_DIR", RUVO_PROGRAMS_DIR);

    // Five launches at once leave exactly one running; the others end with 0.
    std::vector<pid_t> launches;
    for (int i = 0; i < 5; ++i)
        launches.push_back(launch());
    std::vector<pid_t> running = launches;
    spin_until(
        [&] {
            std::erase_if(running, [](pid_t pid) {
                auto code = wait_exit(pid, std::chrono::milliseconds(0));
                if (code) {
                    EXPECT_EQ(*code, 0);
                }
                return code.has_value();
            });
            return running.size() <= 1;
        },
        std::chrono::seconds(15));
    ASSERT_EQ(running.size(), 1u);
    pid_t program = running.front();

    std::optional<FoundWindow> window;
    ASSERT_TRUE(spin_until([&] { return (window = find_window("Ruvo Document Converter")).has_value(); },
                           std::chrono::seconds(20)));
    EXPECT_EQ(window->width, 1100);
    EXPECT_EQ(window->height, 720);
    // The page is drawn: a blank view has one colour.
    auto shot = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "shell-startup.png";
    EXPECT_TRUE(spin_until([&] { return colours_in(*window, shot) > 1; }, testing::kEventLimit)) << shot;
    // The first screen once the interface has had its start-up calls answered.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    colours_in(*window, shot.parent_path() / "shell-first-screen.png");

    // One more launch later: it hands over and ends; the program keeps running.
    ChildRunOptions limited;
    limited.time_limit = testing::kEventLimit;
    auto later = run_child({RUVO_EXECUTABLE, {"/some/file.pdf"}}, limited);
    EXPECT_EQ(later.end, ChildEnd::Exited);
    EXPECT_EQ(later.exit_code, 0);
    EXPECT_FALSE(wait_exit(program, std::chrono::milliseconds(300)).has_value());

    // Start-up only computes the models and crashes folders.
    auto data = home / "data" / "com.ruvotools.docs";
    EXPECT_FALSE(std::filesystem::exists(data / "models"));
    EXPECT_FALSE(std::filesystem::exists(data / "crashes"));
    // Nor does it start a converter the user has not asked for: pandoc's service holds
    // half a gigabyte.
    const std::vector<pid_t> tree = process_tree(program);
    for (const pid_t converter : processes_mentioning("pandoc-service"))
        EXPECT_EQ(std::ranges::count(tree, converter), 0) << "the program started pandoc-service: " << converter;

    kill(program, SIGTERM);
    EXPECT_TRUE(wait_exit(program, std::chrono::seconds(10)).has_value());
}

} // namespace
} // namespace ruvo::testing
