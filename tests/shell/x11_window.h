#pragma once
// Finding a program's window on the test display, kept apart from the test code
// because the X11 headers define names (None, Bool, Status) that clash with it.

#include <optional>
#include <string>

namespace ruvo::testing
{

struct FoundWindow {
    int x = 0, y = 0, width = 0, height = 0;
};

// The mapped top-level window of that title, as the X server reports it.
std::optional<FoundWindow> find_window(const std::string& title);
// Asks the window of that title to close, as a window manager's close button does.
// False when there is no such window.
bool close_window(const std::string& title);

} // namespace ruvo::testing
