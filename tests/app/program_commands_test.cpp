#include "app/program_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ruvo
{
namespace
{

// Each area adds rows of its own: a name added by two areas would leave one of them
// silently replaced in the dispatcher.
TEST(ProgramCommands, EveryAreaAddsCommandsNoOtherAreaAdds)
{
    std::map<std::string, std::string_view> owner;
    std::size_t rows = 0;
    for (const CommandArea& area : command_areas()) {
        CommandTable table;
        area.add(table);
        EXPECT_GT(table.size(), 0U) << area.name;
        for (const Command& command : table) {
            const auto [found, added] = owner.emplace(command.name, area.name);
            EXPECT_TRUE(added) << command.name << " is added by " << found->second << " and " << area.name;
            EXPECT_TRUE(command.handler) << command.name;
        }
        rows += table.size();
    }
    EXPECT_EQ(program_commands().size(), rows);
}

} // namespace
} // namespace ruvo
