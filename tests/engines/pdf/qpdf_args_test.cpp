/*
 * Pins the exact argument lists and job JSON passed to qpdf for merging, splitting, repairing,
 * compressing, editing pages, protecting and unlocking. qpdf itself is not run. Order matters in
 * these lists, since qpdf reads the files and ranges between --pages and -- as one group.
 */
#include "engines/pdf/qpdf_args.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

using Args = std::vector<std::string>;

TEST(QpdfArgs, EveryOperationsList)
{
    EXPECT_EQ(qpdf_merge_args({"/d/a.pdf", "/d/b.pdf"}, "/o/m.pdf"),
              (Args{"--warning-exit-0", "--no-warn", "--empty", "--pages", "/d/a.pdf", "/d/b.pdf", "--", "/o/m.pdf"}));
    EXPECT_EQ(qpdf_split_args("/d/a.pdf", "7", "/o/s.pdf"),
              (Args{"--warning-exit-0", "--no-warn", "--empty", "--pages", "/d/a.pdf", "7", "--", "/o/s.pdf"}));
    EXPECT_EQ(qpdf_repair_args("/d/a.pdf", "/o/r.pdf"),
              (Args{"--warning-exit-0", "--no-warn", "/d/a.pdf", "/o/r.pdf"}));
    const Args tail{"--recompress-flate", "--compression-level=9", "--object-streams=generate", "/d/a.pdf", "/o/c.pdf"};
    // Builds the expected list from the common flags, the options of one level and the shared
    // tail, so each call below shows only what its level adds.
    const auto compress = [&](QualityLevel level, Args middle) {
        Args args{"--warning-exit-0", "--no-warn"};
        args.insert(args.end(), middle.begin(), middle.end());
        args.insert(args.end(), tail.begin(), tail.end());
        EXPECT_EQ(qpdf_compress_args("/d/a.pdf", level, "/o/c.pdf"), args);
    };
    compress(QualityLevel::High, {});
    compress(QualityLevel::Medium, {"--optimize-images"});
    // Minimum sizes of 0 lift qpdf's default limits, so Low tries small pictures that Medium
    // leaves alone.
    compress(QualityLevel::Low, {"--optimize-images", "--oi-min-width=0", "--oi-min-height=0", "--oi-min-area=0"});
    // Pictures written again are put in place by the same run.
    Args with_update{"--warning-exit-0", "--no-warn", "--update-from-json=/w/pictures.json"};
    with_update.insert(with_update.end(), tail.begin(), tail.end());
    EXPECT_EQ(qpdf_compress_args("/d/a.pdf", QualityLevel::High, "/o/c.pdf", {"/w/pictures.json", false}), with_update);
    // Once every picture was tried and every Flate stream deflated again, qpdf does neither
    // again at any level, with or without an update; its picture pass runs with no picture
    // large enough for it.
    const Args none_large{"--optimize-images", "--oi-min-width=4294967295", "--oi-min-height=4294967295",
                          "--oi-min-area=4294967295"};
    // Differs from the tail above only in lacking --recompress-flate.
    const Args done_tail{"--compression-level=9", "--object-streams=generate", "/d/a.pdf", "/o/c.pdf"};
    for (const QualityLevel level : {QualityLevel::High, QualityLevel::Medium, QualityLevel::Low}) {
        for (const std::optional<std::filesystem::path>& update :
             {std::optional<std::filesystem::path>("/w/pictures.json"), std::optional<std::filesystem::path>()}) {
            Args expected{"--warning-exit-0", "--no-warn"};
            if (update) expected.push_back("--update-from-json=/w/pictures.json");
            // High never asks for the picture pass, so it has no need of the limits that turn it
            // idle.
            if (level != QualityLevel::High) expected.insert(expected.end(), none_large.begin(), none_large.end());
            expected.insert(expected.end(), done_tail.begin(), done_tail.end());
            EXPECT_EQ(qpdf_compress_args("/d/a.pdf", level, "/o/c.pdf", {update, true}), expected);
        }
    }
}

TEST(QpdfArgs, PageEditsReorderThenRotateOutputPositions)
{
    // Each pair is a source page and its rotation. Pages 3 and 2 both turn by 90 and land at
    // output positions 1 and 3, which gives +90:1,3 and not +90:3,2. A rotation of 0 produces no
    // option.
    EXPECT_EQ(qpdf_pages_args("/d/a.pdf", {{3, 90}, {1, 0}, {2, 90}, {4, 270}}, "/o/e.pdf"),
              (Args{"--warning-exit-0", "--no-warn", "--rotate=+90:1,3", "--rotate=+270:4", "--empty", "--pages",
                    "/d/a.pdf", "3,1,2,4", "--", "/o/e.pdf"}));
    // The same page is used twice and only its second copy turns, which only output positions can
    // express.
    EXPECT_EQ(qpdf_pages_args("/d/a.pdf", {{2, 0}, {2, 180}}, "/o/e.pdf"),
              (Args{"--warning-exit-0", "--no-warn", "--rotate=+180:2", "--empty", "--pages", "/d/a.pdf", "2,2", "--",
                    "/o/e.pdf"}));
}

TEST(QpdfArgs, RelativePathsBecomeAbsoluteSoNoNameReadsAsAnOption)
{
    const auto args = qpdf_repair_args("-x.pdf", "--help");
    // Positions 0 and 1 hold the two warning flags, so the paths start at 2. Made absolute, they
    // begin with a slash and not with a dash.
    EXPECT_EQ(args.at(2), (std::filesystem::current_path() / "-x.pdf").native());
    EXPECT_EQ(args.at(3), (std::filesystem::current_path() / "--help").native());
}

TEST(QpdfJob, PasswordsTravelOnlyInTheJobFile)
{
    // As a JSON value, a password that starts with dashes stays plain data. The one password given
    // is set for both user and owner.
    EXPECT_EQ(qpdf_protect_job("--x").dump(),
              R"({"warningExit0":"","noWarn":"","encrypt":{"userPassword":"--x","ownerPassword":"--x","256bit":{}}})");
    EXPECT_EQ(qpdf_unlock_job("").dump(), R"({"warningExit0":"","noWarn":"","password":"","decrypt":""})");
}

} // namespace
} // namespace ruvo
