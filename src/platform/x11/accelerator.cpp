/*
 * Turns a text such as "Ctrl+Shift+X" into a keysym and a set of modifier bits. parse_accelerator
 * cuts the text at each plus sign, trims and lowers each name, and looks it up first among the
 * modifiers and then among the keys. Letters, digits and function keys are computed from their
 * position in X's keysym ranges; the other keys come from a table. One unusable name makes the
 * whole text invalid.
 */
#include "platform/x11/accelerator.h"

#include <X11/keysym.h>

#include <array>
#include <charconv>
#include <string>

#include "text/ascii.h"

namespace ruvo
{
namespace
{

struct NamedModifier {
    std::string_view name; // lower case
    std::uint16_t bit;
};

// Several spellings share one bit, which makes their combinations compare equal. "command" alone
// means super, but the combined forms such as "cmdorctrl" mean control. Lookup is by exact match
// on lowered text, so an entry with a capital would never be found.
constexpr std::array kModifiers{
    NamedModifier{"alt", key_modifier::alt},
    NamedModifier{"option", key_modifier::alt},
    NamedModifier{"control", key_modifier::control},
    NamedModifier{"ctrl", key_modifier::control},
    NamedModifier{"shift", key_modifier::shift},
    NamedModifier{"super", key_modifier::super},
    NamedModifier{"command", key_modifier::super},
    NamedModifier{"cmd", key_modifier::super},
    NamedModifier{"commandorcontrol", key_modifier::control},
    NamedModifier{"commandorctrl", key_modifier::control},
    NamedModifier{"cmdorctrl", key_modifier::control},
    NamedModifier{"cmdorcontrol", key_modifier::control},
};

struct NamedKey {
    std::string_view name; // lower case
    std::uint32_t keysym;
};

// Keys beyond the letters, digits and function keys, which are computed.
constexpr std::array kKeys{
    NamedKey{"printscreen", XK_Print},
    NamedKey{"space", XK_space},
    NamedKey{"enter", XK_Return},
    NamedKey{"return", XK_Return},
    NamedKey{"tab", XK_Tab},
    NamedKey{"escape", XK_Escape},
    NamedKey{"esc", XK_Escape},
    NamedKey{"backspace", XK_BackSpace},
    NamedKey{"delete", XK_Delete},
    NamedKey{"del", XK_Delete},
    NamedKey{"insert", XK_Insert},
    NamedKey{"home", XK_Home},
    NamedKey{"end", XK_End},
    NamedKey{"pageup", XK_Page_Up},
    NamedKey{"pagedown", XK_Page_Down},
    NamedKey{"up", XK_Up},
    NamedKey{"arrowup", XK_Up},
    NamedKey{"down", XK_Down},
    NamedKey{"arrowdown", XK_Down},
    NamedKey{"left", XK_Left},
    NamedKey{"arrowleft", XK_Left},
    NamedKey{"right", XK_Right},
    NamedKey{"arrowright", XK_Right},
    NamedKey{"plus", XK_plus},
    NamedKey{"minus", XK_minus},
    NamedKey{"-", XK_minus},
    NamedKey{"equal", XK_equal},
    NamedKey{"=", XK_equal},
    NamedKey{"comma", XK_comma},
    NamedKey{",", XK_comma},
    NamedKey{"period", XK_period},
    NamedKey{".", XK_period},
    NamedKey{"slash", XK_slash},
    NamedKey{"/", XK_slash},
    NamedKey{"semicolon", XK_semicolon},
    NamedKey{";", XK_semicolon},
    NamedKey{"quote", XK_apostrophe},
    NamedKey{"'", XK_apostrophe},
    NamedKey{"bracketleft", XK_bracketleft},
    NamedKey{"[", XK_bracketleft},
    NamedKey{"bracketright", XK_bracketright},
    NamedKey{"]", XK_bracketright},
    NamedKey{"backslash", XK_backslash},
    NamedKey{"\\", XK_backslash},
    NamedKey{"backquote", XK_grave},
    NamedKey{"`", XK_grave},
};

// Answers a view into `text`, empty when there is nothing but spaces and tabs.
std::string_view trim_blanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::optional<std::uint16_t> modifier_of(std::string_view lowered)
{
    for (const auto& [name, bit] : kModifiers) {
        if (name == lowered) return bit;
    }
    return std::nullopt;
}

// Expects a lowered name. Letters therefore always give the lower-case keysym, and shift appears
// only as a modifier bit.
std::optional<std::uint32_t> key_of(std::string_view lowered)
{
    if (lowered.size() == 1 && lowered[0] >= 'a' && lowered[0] <= 'z') return XK_a + (lowered[0] - 'a');
    if (lowered.size() == 1 && lowered[0] >= '0' && lowered[0] <= '9') return XK_0 + (lowered[0] - '0');
    // A lone "f" was already taken as a letter above. The test for '0' refuses "f01", so each
    // function key has one spelling.
    if (lowered.size() >= 2 && lowered.size() <= 3 && lowered[0] == 'f' && lowered[1] != '0') {
        unsigned number = 0;
        const char* end = lowered.data() + lowered.size();
        const auto [stop, error] = std::from_chars(lowered.data() + 1, end, number);
        // The whole rest must be digits, which turns away "f1x". The keysyms are consecutive:
        // "f12" gives XK_F1 + 11. A number such as 25 falls through to the table and is not found
        // there.
        if (error == std::errc{} && stop == end && number >= 1 && number <= 24) return XK_F1 + (number - 1);
    }
    for (const auto& [name, keysym] : kKeys) {
        if (name == lowered) return keysym;
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyCombo> parse_accelerator(std::string_view text)
{
    KeyCombo combo;
    bool have_key = false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = text.find('+', start);
        // `start` may equal the text's length after a trailing plus; substr allows that and gives
        // an empty name.
        const std::string lowered =
            ascii_lower(trim_blanks(text.substr(start, plus == std::string_view::npos ? text.npos : plus - start)));
        // Refuses an empty text, "Ctrl+" and "Ctrl++X" alike. The plus sign is always a separator,
        // so that key has to be written "plus".
        if (lowered.empty()) return std::nullopt;
        if (const auto bit = modifier_of(lowered)) {
            // Setting a bit twice changes nothing, so "Ctrl+Control+X" equals "Ctrl+X". Modifiers
            // may also follow the key.
            combo.modifiers |= *bit;
        } else if (const auto keysym = key_of(lowered); keysym && !have_key) {
            // Reached only for the first key; a second one, even the same again, goes to the
            // refusal below.
            combo.keysym = *keysym;
            have_key = true;
        } else {
            return std::nullopt;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    // Modifiers alone, such as "Ctrl+Shift", are not a combination.
    if (!have_key) return std::nullopt;
    return combo;
}

} // namespace ruvo
