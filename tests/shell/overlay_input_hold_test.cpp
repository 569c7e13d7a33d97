// The desktop held for a capture's hidden overlay: let go when the overlay goes or
// after the hold's limit, and taken once another program that held the pointer lets go.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "shell/overlay_input_hold.h"
#include "shell/shell_support.h"
#include "shell/x11_click_target.h"

namespace ruvo::testing
{
namespace
{

using namespace std::chrono_literals;

class OverlayInputHold : public ::testing::Test
{
  protected:
    OverlayInputHold() { shell.shell->create_window(test_window(kLabel, "index.html", false)); }
    ~OverlayInputHold() override { end_overlay_input_hold(); }

    void hold(std::chrono::milliseconds limit = kOverlayHoldLimit)
    {
        hold_input_for_overlay(*shell.shell, kLabel, {0, 0, 1600, 1000}, limit);
    }

    static constexpr char kLabel[] = "overlay-7";
    TestShell shell;
};

TEST_F(OverlayInputHold, LetsGoWhenTheOverlayGoes)
{
    hold();
    EXPECT_FALSE(pointer_free());
    shell.shell->close_window(kLabel);
    EXPECT_TRUE(spin_until([] { return pointer_free(); }));
}

TEST_F(OverlayInputHold, LetsGoAfterItsLimit)
{
    const auto started = std::chrono::steady_clock::now();
    hold(500ms);
    EXPECT_FALSE(pointer_free());
    EXPECT_TRUE(spin_until([] { return pointer_free(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_TRUE(shell.shell->has_window(kLabel));
}

TEST_F(OverlayInputHold, TakesThePointerOnceAnotherProgramLetsGo)
{
    std::optional<PointerHolder> other(std::in_place);
    ASSERT_TRUE(other->holds());
    hold();
    spin_for(300ms);
    other.reset();
    EXPECT_TRUE(spin_until([] { return !pointer_free(); }));
    end_overlay_input_hold();
    EXPECT_TRUE(pointer_free());
}

} // namespace
} // namespace ruvo::testing
