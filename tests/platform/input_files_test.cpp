/*
 * Checks how paths given by the user become a list of files, and how a file's size and the default
 * output folder are found. The expansion tests share a fixture that builds paths inside a scratch
 * folder and turns the results into strings, so expected lists can be written as relative names.
 * The other tests stand alone, with a scratch folder or a FakeHome of their own.
 */
#include "platform/input_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "platform/fake_home.h"
#include "support/error_text.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class ExpandInputsTest : public ::testing::Test
{
  protected:
    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
    std::vector<std::string> expand(const std::vector<std::string>& paths, bool recursive) const
    {
        std::vector<std::string> out;
        for (const auto& path : expand_inputs(paths, recursive))
            out.push_back(path.string());
        return out;
    }

    testing::ScratchDir dir;
};

TEST_F(ExpandInputsTest, WalksOneLevelOrEveryLevelAndSortsByCodePoint)
{
    dir.write("in/a.png", "");
    dir.write("in/B.png", "");
    dir.write("in/sub/c.png", "");
    // B is 0x42 and a is 0x61, so the capital comes first. An order that ignored case would put
    // a.png before B.png.
    EXPECT_THAT(expand({at("in")}, false), ElementsAre(at("in/B.png"), at("in/a.png")));
    EXPECT_THAT(expand({at("in")}, true), ElementsAre(at("in/B.png"), at("in/a.png"), at("in/sub/c.png")));
}

TEST_F(ExpandInputsTest, ComparesComponentByComponentAndListsEachFileOnce)
{
    // The call below reaches x.txt three times, once through its folder and twice by name, and it
    // is listed once. The missing path is dropped without an error.
    dir.write("a/x.txt", "");
    dir.write("a b/y.txt", "");
    // "a/x.txt" comes first although "a b" < "a/" as plain text.
    EXPECT_THAT(expand({at("a b"), at("a"), at("a/x.txt"), at("missing"), at("a/x.txt")}, false),
                ElementsAre(at("a/x.txt"), at("a b/y.txt")));
    EXPECT_TRUE(expand({}, true).empty());
}

TEST_F(ExpandInputsTest, ALinkBackToAnAncestorEndsTheWalk)
{
    dir.write("top/file.txt", "");
    dir.write("top/down/deeper.txt", "");
    // Following this link would lead through top/down/back/down/back without end. The expected
    // list has nothing below back.
    fs::create_directory_symlink(dir.path() / "top", dir.path() / "top/down/back");
    // A link to a file is listed under its own path although its target is listed too: duplicates
    // are told by path, not by target.
    fs::create_symlink(dir.path() / "top/file.txt", dir.path() / "top/down/link.txt");
    // A link to nothing is left out and does not end the walk.
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "top/broken");
    EXPECT_THAT(expand({at("top")}, true),
                ElementsAre(at("top/down/deeper.txt"), at("top/down/link.txt"), at("top/file.txt")));
}

TEST(FileSize, AnswersTheSizeOrTheCheckFailure)
{
    testing::ScratchDir dir;
    const auto file = dir.write("five.bin", "12345");
    EXPECT_EQ(file_size_bytes(file), 5U);
    // A folder and a missing path are told apart, and each text names the path.
    const std::vector<std::pair<fs::path, std::string>> failures{
        {dir.path(), "Not a file: " + dir.path().string()},
        {dir.path() / "none", "File not found: " + (dir.path() / "none").string()},
    };
    for (const auto& [path, text] : failures)
        EXPECT_EQ(testing::error_text([&] { file_size_bytes(path); }), text);
}

TEST(DefaultOutputDir, IsInTheDocumentsFolderAndNotCreated)
{
    testing::FakeHome home;
    // Without a user-dirs.dirs the folder falls back to Documents under the home.
    EXPECT_EQ(default_output_dir(), home.path() / "Documents" / "Ruvo Tools Output");
    // The file is written between two calls and the second one sees it, so the answer must not be
    // kept from the first. The leading comment line has to be skipped.
    home.dir().write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                               "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    EXPECT_EQ(default_output_dir(), home.path() / "Papiers" / "Ruvo Tools Output");
    // Asking for the path must not create even its parent folder.
    EXPECT_FALSE(fs::exists(home.path() / "Papiers"));
}

} // namespace
} // namespace ruvo
