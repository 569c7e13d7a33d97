/*
 * Checks how shortcut texts are parsed into an X11 keysym with a set of modifier bits. One table
 * lists texts with the combination each must give, the other lists texts that must give no value
 * at all.
 */
#include "platform/x11/accelerator.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace ruvo
{
namespace
{

using namespace key_modifier;

TEST(ParseAccelerator, ReadsModifiersAndOneKeyWithoutRegardToCase)
{
    struct Case {
        std::string text;
        KeyCombo combo;
    };
    // Letters are expected as the lower-case keysym even beside Shift, which appears only as a
    // bit: "Shift+X" is XK_x with shift, not XK_X. Command alone means super, while
    // CommandOrControl means control. A modifier named twice, as in "Ctrl+Control+a", sets its bit
    // once.
    const std::vector<Case> cases{
        // The four default shortcuts, as the interface writes them.
        {"CommandOrControl+Shift+X", {XK_x, control | shift}},
        {"CommandOrControl+Shift+Alt+T", {XK_t, control | shift | alt}},
        {"CommandOrControl+Shift+Alt+R", {XK_r, control | shift | alt}},
        {"CommandOrControl+Shift+Alt+C", {XK_c, control | shift | alt}},
        // Every spelling of each modifier, in any case and order.
        {"ctrl+shift+x", {XK_x, control | shift}},
        {"SHIFT+control+X", {XK_x, control | shift}},
        {"CmdOrCtrl+x", {XK_x, control}},
        {"CommandOrCtrl+x", {XK_x, control}},
        {"CmdOrControl+x", {XK_x, control}},
        {"Option+a", {XK_a, alt}},
        {"Super+a", {XK_a, super}},
        {"Command+a", {XK_a, super}},
        {"Cmd+a", {XK_a, super}},
        {"Ctrl+Control+a", {XK_a, control}},
        // Digits, function keys, Print Screen and a few named keys; blanks around names.
        {"Alt+0", {XK_0, alt}},
        {"Shift+9", {XK_9, shift}},
        {"F1", {XK_F1, 0}},
        {"Ctrl+f12", {XK_F12, control}},
        {"Super+F24", {XK_F24, super}},
        {"PrintScreen", {XK_Print, 0}},
        {"Alt+printscreen", {XK_Print, alt}},
        {"Ctrl+Space", {XK_space, control}},
        {"Ctrl+PageDown", {XK_Page_Down, control}},
        {"Ctrl+Plus", {XK_plus, control}},
        {"Ctrl+-", {XK_minus, control}},
        {" Ctrl + Shift + X ", {XK_x, control | shift}},
    };
    for (const auto& [text, combo] : cases) {
        const auto parsed = parse_accelerator(text);
        // Stops the test here on an empty result, because the next line dereferences it.
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, combo) << text;
    }
}

TEST(ParseAccelerator, RefusesTextsThatAreNotOneKeyWithModifiers)
{
    // Function keys run from F1 to F24 with no leading zero. Blanks are allowed around a name but
    // not inside it, and a bare + is only a separator, so the plus key has to be written "Plus".
    for (const char* text : {"", " ", "+", "Ctrl+", "+X", "Ctrl++X", "Ctrl", "Ctrl+Shift", "Ctrl+X+Y", "X Y", "Hyper+X",
                             "Ctrl+F0", "Ctrl+F25", "Ctrl+F01", "Ctrl+Print Screen", "Ctrl+10", "Ctrl+é"}) {
        EXPECT_FALSE(parse_accelerator(text).has_value()) << '"' << text << '"';
    }
}

} // namespace
} // namespace ruvo
