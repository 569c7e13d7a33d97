/*
 * Checks the path helpers: ensure_file accepts existing files, ensure_folder creates what is
 * missing, and output_stem derives an output's name from an input path. error_text runs a call and
 * gives the text of its error, or an empty string when there was none, so success and failure are
 * compared alike.
 */
#include "fs/paths.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;

using testing::error_text;

TEST(EnsureFile, AcceptsFilesAndLinksToFilesOnly)
{
    ScratchDir dir;
    const auto file = dir.write("a.txt", "x");
    std::filesystem::create_symlink(file, dir / "link.txt");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory_symlink(dir / "folder", dir / "folder-link");
    std::filesystem::create_symlink(dir / "gone", dir / "dangling");

    EXPECT_EQ(error_text([&] { ensure_file(file); }), "");
    EXPECT_EQ(error_text([&] { ensure_file(dir / "link.txt"); }), "");
    EXPECT_EQ(error_text([&] { ensure_file(dir / "folder"); }), "Not a file: " + (dir / "folder").string());
    // Links are followed to decide, but the message names the path as it was given, not the link's
    // target.
    EXPECT_EQ(error_text([&] { ensure_file(dir / "folder-link"); }), "Not a file: " + (dir / "folder-link").string());
    EXPECT_EQ(error_text([&] { ensure_file(dir / "missing"); }), "File not found: " + (dir / "missing").string());
    // A link whose target is gone counts as not found, not as something other than a file.
    EXPECT_EQ(error_text([&] { ensure_file(dir / "dangling"); }), "File not found: " + (dir / "dangling").string());
}

TEST(EnsureFolder, CreatesMissingLevelsAndRefusesFiles)
{
    ScratchDir dir;
    const auto file = dir.write("x.txt", "x");
    EXPECT_EQ(error_text([&] { ensure_folder(file); }), "Not a folder: " + file.string());

    ensure_folder(dir / "one" / "two");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "one" / "two"));

    // The second call meets an existing folder, which has to succeed and leave the contents alone.
    dir.write("one/two/keep.txt", "kept");
    ensure_folder(dir / "one" / "two");
    EXPECT_EQ(testing::read_file(dir / "one/two/keep.txt"), "kept");
}

TEST(EnsureFolder, ReportsACreationFailureAsAnOsError)
{
    ScratchDir dir;
    dir.write("file", "x");
    // A file stands where a parent folder is needed. Linux reports that as ENOTDIR, number 20, and
    // just this ending is compared.
    const std::string text = error_text([&] { ensure_folder(dir / "file" / "sub"); });
    EXPECT_TRUE(text.ends_with("(os error 20)")) << text;
}

TEST(OutputStem, TakesTheNameWithoutItsLastExtension)
{
    // Only the last extension goes, and a leading dot does not start one, so .profile stays whole.
    // A trailing slash is ignored. Paths that yield no usable name, such as "/" or "/a/..", become
    // "output". The lone byte E9 is not valid UTF-8 and is replaced by U+FFFD, the three bytes EF
    // BF BD.
    const std::pair<const char*, const char*> cases[] = {
        {"/docs/report.final.docx", "report.final"},
        {"archive.tar.gz", "archive.tar"},
        {"/home/u/.profile", ".profile"},
        {"notes.", "notes"},
        {"/a/README", "README"},
        {"/a/b/", "b"},
        {"/", "output"},
        {"", "output"},
        {"/a/..", "output"},
        {"/a/caf\xE9.txt", "caf\xEF\xBF\xBD"},
    };
    for (const auto& [path, stem] : cases)
        EXPECT_EQ(output_stem(path), stem) << path;
}

} // namespace
} // namespace ruvo
