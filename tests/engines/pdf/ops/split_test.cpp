// split: fixed-size groups from one qpdf run, typed ranges one run each; every piece
// named by its pages.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stop_token>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/pdf_fixtures.h"
#include "engines/pdf/pdf_job.h"
#include "engines/pdf/pdf_job_folders.h"
#include "engines/pdf/pdfium_fixtures.h"
#include "support/error_text.h"
#include "support/processes.h"
#include "support/scratch_dir.h"
#include "support/small_disk.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using nlohmann::json;

class SplitPdf : public testing::PdfJobFolders
{
  protected:
    std::vector<fs::path> run(const json& mode)
    {
        return run_pdf_job({input}, out.path(), {{"op", "split"}, {"mode", mode}},
                           [this](double p) { progress.push_back(p); }, {});
    }

    // Twelve pages, so that qpdf's piece numbers run to two digits.
    const fs::path input = in.write("doc.pdf", testing::text_pdf(12));
    std::vector<double> progress;
};

struct Piece {
    std::string name;
    int first_page;
    int pages;
};

TEST_F(SplitPdf, EachPieceIsNamedByItsPagesAndHoldsThem)
{
    const std::vector<std::pair<json, std::vector<Piece>>> cases{
        {{{"kind", "every"}},
         {{"doc (pages 1).pdf", 1, 1},
          {"doc (pages 2).pdf", 2, 1},
          {"doc (pages 3).pdf", 3, 1},
          {"doc (pages 4).pdf", 4, 1},
          {"doc (pages 5).pdf", 5, 1},
          {"doc (pages 6).pdf", 6, 1},
          {"doc (pages 7).pdf", 7, 1},
          {"doc (pages 8).pdf", 8, 1},
          {"doc (pages 9).pdf", 9, 1},
          {"doc (pages 10).pdf", 10, 1},
          {"doc (pages 11).pdf", 11, 1},
          {"doc (pages 12).pdf", 12, 1}}},
        {{{"kind", "everyN"}, {"n", 5}},
         {{"doc (pages 1-5).pdf", 1, 5}, {"doc (pages 6-10).pdf", 6, 5}, {"doc (pages 11-12).pdf", 11, 2}}},
        {{{"kind", "everyN"}, {"n", 11}}, {{"doc (pages 1-11).pdf", 1, 11}, {"doc (pages 12).pdf", 12, 1}}},
        {{{"kind", "everyN"}, {"n", 40}}, {{"doc (pages 1-12).pdf", 1, 12}}},
        {{{"kind", "ranges"}, {"ranges", "2-3, 12, 5-z"}},
         {{"doc (pages 2-3).pdf", 2, 2}, {"doc (pages 12).pdf", 12, 1}, {"doc (pages 5-12).pdf", 5, 8}}},
    };
    for (const auto& [mode, pieces] : cases) {
        SCOPED_TRACE(mode.dump());
        progress.clear();
        const std::vector<fs::path> written = run(mode);
        ASSERT_EQ(written.size(), pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            EXPECT_EQ(written[k], out / pieces[k].name);
            EXPECT_EQ(testing::page_count(written[k]), pieces[k].pages) << pieces[k].name;
            const std::string first = "Page " + std::to_string(pieces[k].first_page);
            EXPECT_EQ(testing::page_text(written[k], 1).find(first), 0U) << pieces[k].name;
        }
        EXPECT_EQ(out.names().size(), pieces.size()); // no temporary file left
        EXPECT_TRUE(temp.names().empty());            // nor a work folder
        ASSERT_FALSE(progress.empty());
        EXPECT_DOUBLE_EQ(progress.front(), 1.0 / static_cast<double>(pieces.size())); // after the first piece
        EXPECT_DOUBLE_EQ(progress.back(), 1.0);
        for (const fs::path& path : written)
            fs::remove(path);
    }
}

// The output folder or the work folder on a file system of its own that fills up on the
// way: the pieces do not fit when copied over, or qpdf cuts them. Either way the job fails
// and leaves neither pieces nor its work folder.
TEST_F(SplitPdf, PiecesThatDoNotFitFailTheJobAndLeaveNothing)
{
    struct Case {
        const char* full;
        std::string error;
    };
    for (const Case& c : {Case{"out", "There is not enough space in the output folder"},
                          Case{"temp", "the PDF was not written completely"}}) {
        SCOPED_TRACE(c.full);
        const fs::path folder = std::string(c.full) == "out" ? out.path() : temp.path();
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
        struct Unmount {
            fs::path folder;
            ~Unmount() { ::umount2(folder.c_str(), MNT_DETACH); }
        } const unmount{folder};
        const fs::path filler = folder / "filler";
        std::ofstream(filler) << std::string(std::size_t{248} * 1024, 'x');
        try {
            run({{"kind", "every"}});
            ADD_FAILURE() << "the split succeeded";
        } catch (const EngineError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        fs::remove(filler);
        EXPECT_EQ(out.names(), std::vector<std::string>{});
        EXPECT_EQ(temp.names(), std::vector<std::string>{});
    }
}

// A catalogue that names no page tree reads as a document of no pages: every way of
// splitting it fails in words and writes nothing, rather than say done with no piece.
TEST_F(SplitPdf, APdfWithoutAPageTreeFailsInWordsAndWritesNothing)
{
    const fs::path treeless = in.write("treeless.pdf", testing::assemble_pdf({"<< /Type /Catalog >>"}, "%PDF-1.4\n"));
    for (const json& mode :
         {json{{"kind", "every"}}, json{{"kind", "everyN"}, {"n", 2}}, json{{"kind", "ranges"}, {"ranges", "1"}}}) {
        EXPECT_EQ(testing::error_text([&] {
                      run_pdf_job({treeless}, out.path(), {{"op", "split"}, {"mode", mode}}, {}, {});
                  }),
                  "the PDF has no pages")
            << mode.dump();
        expect_nothing_left();
    }
}

// The output folder on a small disk file system that fills up while the pieces are
// copied over: the last piece fits only in part, which fails the job in words (it is not
// taken for a whole one), and no piece stays.
TEST_F(SplitPdf, PiecesThatFillADiskFailTheJobInWordsAndLeaveNothing)
{
    // Pages of noise that no compression shrinks, about half a megabyte each.
    std::string pixels(std::size_t{400} * 400 * 3, '\0');
    std::uint32_t state = 99;
    for (char& sample : pixels) {
        state = state * 1103515245U + 12345U;
        sample = static_cast<char>(state >> 24);
    }
    const fs::path page = in.write("page.pdf", testing::picture_page_pdf("612 792", 400, 400, pixels,
                                                                         "q 400 0 0 400 "
                                                                         "100 300 cm "
                                                                         "/Im0 Do Q"));
    const fs::path noisy = in.path() / "noisy.pdf";
    testing::checked_tool("qpdf", {"--empty", "--pages", page.string(), page.string(), "--", noisy.string()});
    const testing::SmallDisk disk(out.path(), in.path() / "disk.img", std::uint64_t{4} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot make and mount a disk file system here";
    // Room for one piece and a half.
    disk.fill_leaving(std::uintmax_t{700} << 10);
    try {
        run_pdf_job({noisy}, out.path(), {{"op", "split"}, {"mode", {{"kind", "every"}}}}, {}, {});
        ADD_FAILURE() << "the split succeeded";
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "There is not enough space in the output folder");
    }
    EXPECT_EQ(out.names(), (std::vector<std::string>{"filler", "lost+found"}));
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
}

// Typed ranges are written one by one: a cancel after the first keeps that piece,
// although the job ends cancelled, and leaves nothing else.
TEST_F(SplitPdf, ACancelledSplitOfRangesKeepsThePiecesFinishedBeforeIt)
{
    std::stop_source stop;
    try {
        run_pdf_job(
            {input}, out.path(), {{"op", "split"}, {"mode", {{"kind", "ranges"}, {"ranges", "1-2, 3, 4-6"}}}},
            [&](double) { stop.request_stop(); }, stop.get_token());
        ADD_FAILURE() << "the split was not cancelled";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Cancelled);
    }
    EXPECT_EQ(out.names(), std::vector<std::string>{"doc (pages 1-2).pdf"});
    EXPECT_EQ(testing::page_count(out / "doc (pages 1-2).pdf"), 2);
    EXPECT_EQ(temp.names(), std::vector<std::string>{});
}

TEST_F(SplitPdf, APieceWhoseNameIsTakenGetsTheNextFreeOneAndReplacesNothing)
{
    const fs::path taken = out.write("doc (pages 6-10).pdf", "mine");
    const std::vector<fs::path> written = run({{"kind", "everyN"}, {"n", 5}});
    ASSERT_EQ(written.size(), 3U);
    EXPECT_EQ(written[1], out / "doc (pages 6-10) (1).pdf");
    EXPECT_EQ(testing::page_count(written[1]), 5);
    EXPECT_EQ(testing::read_file(taken), "mine");
}

} // namespace
} // namespace ruvo

namespace ruvo
{
namespace
{

// The pieces' names grow by " (pages a-b)"; one the folder takes converts, whatever the
// input's name, and one it refuses says so and leaves nothing.
TEST_F(SplitPdf, LongNamesSplitUpToWhatTheFolderTakes)
{
    struct Case {
        std::size_t piece_name_bytes; // of "{stem} (pages 1-2).pdf"
        std::string error;
    };
    const std::string suffix = " (pages 1-2).pdf";
    for (const Case& c :
         {Case{230, ""}, Case{255, ""},
          Case{256, "The output's name is too long for its folder (256 bytes). Give the input a shorter name and "
                    "convert it again."}}) {
        SCOPED_TRACE(c.piece_name_bytes);
        const std::string stem(c.piece_name_bytes - suffix.size(), 'l');
        const fs::path long_input = in.write(stem + ".pdf", testing::text_pdf(4));
        for (const json& mode : {json{{"kind", "ranges"}, {"ranges", "1-2"}}, json{{"kind", "everyN"}, {"n", 2}}}) {
            SCOPED_TRACE(mode.dump());
            try {
                const std::vector<fs::path> written =
                    run_pdf_job({long_input}, out.path(), {{"op", "split"}, {"mode", mode}}, [](double) {}, {});
                EXPECT_EQ(c.error, "");
                ASSERT_FALSE(written.empty());
                EXPECT_EQ(written.front(), out / (stem + suffix));
                EXPECT_EQ(testing::page_count(written.front()), 2);
            } catch (const EngineError& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
            for (const std::string& name : out.names())
                fs::remove(out / name);
        }
        EXPECT_TRUE(temp.names().empty());
    }
}

} // namespace
} // namespace ruvo
