/*
 * Keeps a handful of settings in force in LibreOffice's profile by editing its XML settings file
 * as text, line by line. prepare_libreoffice_profile makes the folders, reads the file, lets
 * with_locked_settings drop the old items for these settings and add the current ones, and writes
 * only when the text has changed. The version read from the install folder adds one more item;
 * without it the others still go in.
 */
#include "engines/programs/libreoffice_profile.h"

#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "core/error.h"
#include "fs/outputs.h"
#include "fs/text_file.h"
#include "platform/sandbox.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

struct Setting {
    std::string path;
    std::string name;
    std::string value;
};

// Links to pictures, stylesheets and other documents are followed only from documents
// in the sandbox's input folder, the one trusted place, where a document sees nothing but
// itself and the pictures beside it; no macro ever runs.
const std::vector<Setting>& locked_settings()
{
    static const std::string scripting = "/org.openoffice.Office.Common/Security/Scripting";
    static const std::vector<Setting> settings = {
        {scripting, "BlockUntrustedRefererLinks", "true"},
        {scripting, "SecureURL", "<it>file://" + sandbox_input_folder.native() + "</it>"},
        {scripting, "DisableActiveContent", "true"},
        {scripting, "DisableMacrosExecution", "true"},
        {scripting, "MacroSecurityLevel", "3"},
    };
    return settings;
}

// Ours, and with a version the item where LibreOffice notes that its first start on the
// profile is done.
std::vector<Setting> settings_for(const std::optional<std::string>& version)
{
    std::vector<Setting> settings = locked_settings();
    if (version) settings.push_back({"/org.openoffice.Setup/Product", "ooSetupLastVersion", *version});
    return settings;
}

constexpr std::string_view items_end = "</oor:items>";

// Serves both to write an item and to find an earlier one, so it stops before the operation and
// the value: a line that sets the same path and name matches whatever value it holds.
std::string item_start(const Setting& setting)
{
    return "<item oor:path=\"" + setting.path + "\"><prop oor:name=\"" + setting.name + "\"";
}

std::string item_line(const Setting& setting)
{
    return item_start(setting) + " oor:op=\"fuse\"><value>" + setting.value + "</value></prop></item>";
}

std::string empty_settings()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n" +
           std::string(items_end) + "\n";
}

} // namespace

fs::path libreoffice_settings_file(const fs::path& profile)
{
    return profile / "user" / "registrymodifications.xcu";
}

std::optional<std::string> libreoffice_version(const fs::path& install_folder)
{
    // The product's own value, not the schema's empty default ("<prop oor:name=... oor:type=...>").
    constexpr std::string_view start = "<prop oor:name=\"ooSetupVersion\">";
    std::string shipped;
    try {
        shipped = read_text_file(install_folder / "share" / "registry" / "main.xcd");
    } catch (const EngineError&) {
        // A main.xcd that cannot be read costs only the first-start item, which settings_for then
        // leaves out.
        return std::nullopt;
    }
    const std::size_t prop = shipped.find(start);
    if (prop == std::string::npos) return std::nullopt;
    const std::size_t value = shipped.find("<value>", prop + start.size());
    // When "<value>" was not found, this search starts at npos and finds nothing either, so the
    // check below covers both.
    const std::size_t end = shipped.find("</value>", value);
    if (value == std::string::npos || end == std::string::npos) return std::nullopt;
    // 7 is the length of "<value>": the version is what stands between the two tags.
    const std::string version = shipped.substr(value + 7, end - value - 7);
    // The version goes into the XML without escaping, so only digits and dots pass, at most 16 of
    // them: "7.4" is kept, while "7.4-rc" or an empty value gives nothing.
    const bool plain =
        !version.empty() && version.size() <= 16 && version.find_first_not_of("0123456789.") == std::string::npos;
    return plain ? std::optional(version) : std::nullopt;
}

std::string with_locked_settings(const std::string& settings, const std::optional<std::string>& version)
{
    const std::vector<Setting> ours = settings_for(version);
    // Our items go in before the closing tag, so a text without one, an empty text included, is
    // swapped for a file that has no items yet.
    std::string text = settings.find(items_end) == std::string::npos ? empty_settings() : settings;
    // LibreOffice writes one item per line; any line that sets one of ours goes.
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // The end lies just past the newline, so kept lines keep their line breaks; a last line
        // without one ends with the text.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        bool replaced = false;
        for (const Setting& setting : ours)
            replaced = replaced || line.find(item_start(setting)) != std::string_view::npos;
        if (!replaced) kept += line;
        at = end;
    }
    std::string lines;
    for (const Setting& setting : ours)
        lines += item_line(setting) + "\n";
    // The items go in before the last closing tag. When that tag has a line to itself, as in
    // empty_settings, a second pass with the same version removes these lines and puts the same
    // ones back, so the text stays equal and the profile file is not rewritten.
    kept.insert(kept.rfind(items_end), lines);
    return kept;
}

void prepare_libreoffice_profile(const fs::path& profile, const fs::path& install_folder)
{
    const fs::path file = libreoffice_settings_file(profile);
    std::error_code error;
    // Only a folder created here gets mode 0700; one that already exists keeps the mode it has.
    if (!fs::exists(profile, error)) {
        fs::create_directories(profile, error);
        if (error) throw EngineError::io(error);
        ::chmod(profile.c_str(), 0700);
    }
    fs::create_directories(file.parent_path(), error);
    if (error) throw EngineError::io(error);
    // Stays empty when there is no settings file yet, which makes with_locked_settings build a
    // whole new one.
    std::string current;
    if (fs::exists(file, error)) current = read_text_file(file);
    const std::string wanted = with_locked_settings(current, libreoffice_version(install_folder));
    if (wanted != current) replace_file_atomically(file, wanted);
}

} // namespace ruvo
