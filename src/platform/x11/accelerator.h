#pragma once
// Accelerator texts such as "CommandOrControl+Shift+X" and the X11 key combinations
// they name. Pure text work: nothing here talks to a display.

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ruvo
{

// X's modifier bits, as the core protocol numbers them.
namespace key_modifier
{
inline constexpr std::uint16_t shift = 1u << 0;
inline constexpr std::uint16_t control = 1u << 2;
inline constexpr std::uint16_t alt = 1u << 3;   // Mod1
inline constexpr std::uint16_t super = 1u << 6; // Mod4
inline constexpr std::uint16_t all = shift | control | alt | super;
} // namespace key_modifier

// One key with the modifiers held down with it. Two texts that name the same keys
// ("Ctrl+X", "commandorcontrol+x") give equal combinations.
struct KeyCombo {
    std::uint32_t keysym = 0;    // the key's X keysym; letters as their lower-case keysym
    std::uint16_t modifiers = 0; // key_modifier bits
    auto operator<=>(const KeyCombo&) const = default;
};

// Names joined by "+", compared without regard to letter case, blanks around a name
// ignored: any number of modifiers and exactly one key.
//   modifiers: Alt, Option; Control, Ctrl; Shift; Super, Command, Cmd; and
//              CommandOrControl, CommandOrCtrl, CmdOrCtrl, CmdOrControl (all Control)
//   keys:      A-Z, 0-9, F1-F24, PrintScreen, the navigation and editing keys
//              (Space, Enter, Tab, Escape, Backspace, Delete, Insert, Home, End,
//              PageUp, PageDown, Up, Down, Left, Right) and the punctuation keys by
//              their sign or name (Plus, Minus, Equal, Comma, Period, Slash, ...)
// None for an empty text, an empty name, an unknown name, no key or two keys.
std::optional<KeyCombo> parse_accelerator(std::string_view text);

} // namespace ruvo
