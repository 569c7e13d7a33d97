// The facility table against the grant table: every row can be reached, and a
// granted name either has a row or belongs to a facility the shell leaves out, whose
// operations answer "Command {name} not found".

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "config/security.h"
#include "shell/facility_table.h"

namespace ruvo
{
namespace
{

// Granted so the page's libraries load, but served by nothing in the shell. The updater
// serves its check and its download-and-install only.
constexpr std::string_view kLeftOut[] = {"autostart|", "image|",           "menu|",          "resources|",
                                         "tray|",      "updater|download", "updater|install"};

bool left_out(std::string_view name)
{
    if (name == "updater|download_and_install") return false;
    return std::any_of(std::begin(kLeftOut), std::end(kLeftOut),
                       [&](std::string_view facility) { return name.starts_with(facility); });
}

TEST(FacilityTable, NamesEachOperationOnce)
{
    std::set<std::string_view> names;
    for (const auto& row : facility_rows()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " has two rows";
        EXPECT_TRUE(row.handle) << row.name;
    }
}

TEST(FacilityTable, EveryRowIsGranted)
{
    std::set<std::string_view> granted;
    for (auto command : granted_facility_commands()) {
        auto name = facility_name(command);
        ASSERT_TRUE(name) << command;
        granted.insert(*name);
    }
    for (const auto& row : facility_rows())
        EXPECT_TRUE(granted.contains(row.name)) << row.name << " can never be called";
}

TEST(FacilityTable, ServesEveryGrantedOperationOfTheFacilitiesItProvides)
{
    for (auto command : granted_facility_commands()) {
        auto name = *facility_name(command);
        EXPECT_EQ(find_facility(name) != nullptr, !left_out(name)) << command;
    }
}

TEST(FacilityName, IsThePartAfterThePrefix)
{
    struct Case {
        std::string_view command;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {"plugin:dialog|open", "dialog|open"},
        {"plugin:window", "window"},
        {"plugin:", ""},
        {"take_intent", std::nullopt},
        {"Plugin:dialog|open", std::nullopt},
        {"xplugin:dialog|open", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(facility_name(c.command), c.name) << c.command;
}

} // namespace
} // namespace ruvo
