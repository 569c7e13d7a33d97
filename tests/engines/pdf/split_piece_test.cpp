// The check of a split's pieces: whole pieces as qpdf writes them pass, and every way a
// full disk leaves one fails, a piece that lost a stretch of its middle too (qpdf itself
// opens that one after rebuilding its cross-references).
#include "engines/pdf/split_piece.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engines/pdf/pdf_fixtures.h"
#include "support/error_text.h"
#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;
using testing::ScratchDir;

// The first piece of `qpdf --split-pages` of a three-page PDF, with the extra options.
std::string first_piece(const ScratchDir& dir, std::vector<std::string> options)
{
    const fs::path input = dir.write("in.pdf", testing::text_pdf(3));
    fs::create_directories(dir / "pieces");
    options.insert(options.end(), {"--split-pages", input.native(), (dir / "pieces" / "p.pdf").native()});
    testing::checked_tool("qpdf", options);
    return testing::read_file(dir / "pieces" / "p-1.pdf");
}

TEST(SplitPiece, PiecesQpdfWritesAreWholeWithATableOrAStreamOfCrossReferences)
{
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--object-streams=generate"}}) {
        ScratchDir dir;
        const fs::path piece = dir.write("piece.pdf", first_piece(dir, options));
        EXPECT_TRUE(split_piece_is_whole(piece)) << testing::read_file(piece);
        EXPECT_NO_THROW(check_split_piece(piece, dir.path()));
    }
}

TEST(SplitPiece, APieceCutShortOrMissingAStretchFails)
{
    ScratchDir dir;
    const std::string whole = first_piece(dir, {});
    const std::size_t middle = whole.size() / 2;
    const std::vector<std::pair<const char*, std::string>> broken{
        {"cut in the middle", whole.substr(0, middle)},
        {"cut before its end marker", whole.substr(0, whole.rfind("%%EOF"))},
        {"empty", ""},
        {"an end marker after junk", "junk that is no PDF at all\nstartxref\n0\n%%EOF\n"},
        {"a stretch of its middle lost", whole.substr(0, middle - 100) + whole.substr(middle)},
        {"its start lost", whole.substr(100)},
    };
    for (const auto& [name, bytes] : broken) {
        const fs::path piece = dir.write("broken.pdf", bytes);
        EXPECT_FALSE(split_piece_is_whole(piece)) << name;
        EXPECT_EQ(testing::error_text([&] { check_split_piece(piece, dir.path()); }),
                  "the PDF was not written completely")
            << name;
    }
    EXPECT_FALSE(split_piece_is_whole(dir / "missing.pdf"));
}

} // namespace
} // namespace ruvo
