#pragma once
// The fonts the program draws text with, on pictures and on PDF pages. The program asks
// for them by the names of the font files it was designed around ("arial.ttf",
// "ebrima.ttf", "segoeui.ttf"); each name stands for an installed font of the same
// role: a sans with Arial's metrics, a font that covers Ethiopic, and a broad sans.
// RUVO_FONTS_DIR, when set, names a folder that holds the files under those very names
// and is the only place looked at (tests choose their fonts that way).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ruvo
{

// The installed file that stands for the font file `name`, or nothing when there is
// none: RUVO_FONTS_DIR/{name} when that variable is set (a regular file, links
// followed); otherwise the file fontconfig gives for the font family of that role, when
// fontconfig knows that family (never a look-alike it would substitute).
std::optional<std::filesystem::path> installed_font(std::string_view name);

// True when a character of any text lies above U+00FF, beyond what PDF's standard
// Helvetica can show. Texts that are not UTF-8 count their bad bytes as U+FFFD.
bool needs_system_font(std::span<const std::string> texts);

// The font for page text beyond Latin-1: the first of ebrima, segoeui, arial installed.
std::optional<std::filesystem::path> find_system_font();

} // namespace ruvo
