/*
 * Makes sure a window manager serves the test display, starting openbox only when none is
 * announced. The stored process id decides the cleanup: it stays zero unless this object started
 * the process. Construction turns the GTK main loop while it waits.
 */
#include "shell/window_manager.h"

#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string_view>

#include "shell/shell_support.h"
#include "shell/x11_test_window.h"

#include "support/waits.h"

extern char** environ;

namespace ruvo::testing
{

bool TestWindowManager::running() const
{
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && GDK_IS_X11_SCREEN(screen) &&
           std::string_view(gdk_x11_screen_get_window_manager_name(screen)) != "unknown";
}

TestWindowManager::TestWindowManager()
{
    if (running()) return;
    char program[] = "openbox";
    char* argv[] = {program, nullptr};
    if (posix_spawnp(&started_, program, nullptr, nullptr, argv, environ) != 0) {
        // After a failed spawn the id's content is unspecified, so it is reset for the
        // destructor's check.
        started_ = 0;
        return;
    }
    spin_until([&] { return running(); }, testing::kEventLimit);
    // Openbox names itself before it manages windows, and a window mapped in between
    // stays unmanaged: make windows until one is managed.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Each attempt maps a new window, for about ten seconds at most (20 times 500 ms).
        TestX11Window probe({.title = "Ruvo probe"});
        if (spin_until([&] { return probe.managed(); }, std::chrono::milliseconds(500))) break;
    }
}

TestWindowManager::~TestWindowManager()
{
    if (started_ <= 0) return;
    ::kill(started_, SIGTERM);
    int status = 0;
    ::waitpid(started_, &status, 0);
}

} // namespace ruvo::testing
