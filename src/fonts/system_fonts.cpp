/*
 * Turns a font file name into a path on this machine, either inside the folder an environment
 * variable names or through a role table and a fontconfig match. find_system_font tries its names
 * in turn through installed_font, which hands a role's family to family_file. Nothing is cached:
 * each family lookup loads fontconfig's configuration and fonts again.
 */
#include "fonts/system_fonts.h"

#include <array>
#include <cstdlib>
#include <memory>

#include <fontconfig/fontconfig.h>

#include "text/utf8.h"

namespace ruvo
{
namespace
{

struct FontRole {
    std::string_view file;
    std::string_view family; // the installed family that plays its part here
};

constexpr std::array<FontRole, 3> kRoles{{
    {"arial.ttf", "Liberation Sans"}, // Arial's metrics
    {"ebrima.ttf", "Abyssinica SIL"}, // Ethiopic
    {"segoeui.ttf", "DejaVu Sans"},   // a broad sans for most scripts
}};

bool is_font_file(const std::filesystem::path& path)
{
    // With the error code passed in, a missing file or unreadable folder gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The file of the regular face of an installed family, through fontconfig.
std::optional<std::filesystem::path> family_file(std::string_view family)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config == nullptr) return std::nullopt;
    const std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config_guard(config, FcConfigDestroy);
    const std::string family_text(family);
    FcPattern* pattern = FcPatternCreate();
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern_guard(pattern, FcPatternDestroy);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family_text.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must run before FcFontMatch, which expects a pattern already completed by
    // the configuration's rules and the defaults.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match == nullptr) return std::nullopt;
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match_guard(match, FcPatternDestroy);
    // Both strings belong to the match and die with match_guard, so the path below takes its own
    // copy. Only the first family name of the match is compared, exactly and with case.
    FcChar8* matched_family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matched_family) != FcResultMatch ||
        FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    // fontconfig answers every request with something; only the family itself will do.
    if (family_text != reinterpret_cast<const char*>(matched_family)) return std::nullopt;
    std::filesystem::path path(reinterpret_cast<const char*>(file));
    if (!is_font_file(path)) return std::nullopt;
    return path;
}

} // namespace

std::optional<std::filesystem::path> installed_font(std::string_view name)
{
    // In this branch any file name will do, not just those in kRoles, and a miss does not fall
    // through to fontconfig.
    if (const char* dir = std::getenv("RUVO_FONTS_DIR")) {
        std::filesystem::path path = std::filesystem::path(dir) / name;
        if (is_font_file(path)) return path;
        return std::nullopt;
    }
    for (const auto& role : kRoles) {
        if (role.file == name) return family_file(role.family);
    }
    return std::nullopt;
}

bool needs_system_font(std::span<const std::string> texts)
{
    for (const auto& text : texts) {
        // For example, é (U+00E9) does not count, while Ā (U+0100) ends the search with true.
        for (const char32_t c : decode_utf8(text))
            if (c > 0xFF) return true;
    }
    return false;
}

std::optional<std::filesystem::path> find_system_font()
{
    for (const std::string_view name : {"ebrima.ttf", "segoeui.ttf", "arial.ttf"}) {
        if (auto path = installed_font(name)) return path;
    }
    return std::nullopt;
}

} // namespace ruvo
