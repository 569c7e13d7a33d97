#pragma once
// A window manager on the test display for tests that drive windows with the
// mouse: without one, the toolkit's dialogs miss clicks that a desktop delivers.

#include <sys/types.h>

namespace ruvo::testing
{

class TestWindowManager
{
  public:
    // Starts openbox unless a window manager already runs; waits until it manages windows.
    TestWindowManager();
    // Ends the window manager it started, and only that one.
    ~TestWindowManager();
    TestWindowManager(const TestWindowManager&) = delete;
    TestWindowManager& operator=(const TestWindowManager&) = delete;

    bool running() const;

  private:
    pid_t started_ = 0;
};

} // namespace ruvo::testing
