/*
 * Checks how local files are served: a range header is parsed against a file length, a scope
 * decides which paths may be read, and respond_asset joins the two into a status, headers and
 * body. Files are made in a scratch directory for each test that needs them, and a path has to be
 * allowed in the scope before it is requested. Parsing has three outcomes that the responses
 * depend on: a list of ranges, an empty list for the whole file, and no value when nothing can be
 * satisfied.
 */
#include "config/asset_scope.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scratch_dir.h"

namespace ruvo
{
namespace
{

using testing::ScratchDir;

TEST(ByteRanges, ParsesTheForms)
{
    struct Case {
        const char* header;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    };
    // Each row is read against a length of 100, so the last byte is 99: "bytes=-10" starts at 100
    // - 10 = 90, and "bytes=90-200" is cut back to end at 99.
    const Case cases[] = {
        {"", {}},
        {"bytes=0-9", {{0, 9}}},
        {"bytes=10-", {{10, 99}}},
        {"bytes=-10", {{90, 99}}},
        {"bytes=-500", {{0, 99}}},
        {"bytes=90-200", {{90, 99}}},
        {"bytes=0-0, 5-6 ,-1", {{0, 0}, {5, 6}, {99, 99}}},
        {"bytes=200-300, 0-1", {{0, 1}}}, // the unsatisfiable part is dropped
        // Numbers past 64 bits reach past every end.
        {"bytes=0-18446744073709551616", {{0, 99}}},
        {"bytes=-18446744073709551616", {{0, 99}}},
        {"bytes=95-999999999999999999999999999999", {{95, 99}}},
        // Not understood: the whole file.
        {"items=0-9", {}},
        {"bytes=9-2", {}},
        {"bytes=a-b", {}},
        {"bytes=5", {}},
    };
    for (const auto& c : cases) {
        auto parsed = parse_byte_ranges(c.header, 100);
        ASSERT_TRUE(parsed) << c.header;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const auto& range : *parsed)
            got.emplace_back(range.first, range.last);
        EXPECT_EQ(got, c.ranges) << c.header;
    }
    // A well-formed header whose ranges all start at or past the end gives no value, which differs
    // from the empty list above. Offset 100 is the first one outside a 100-byte file.
    EXPECT_FALSE(parse_byte_ranges("bytes=100-", 100));
    EXPECT_FALSE(parse_byte_ranges("bytes=18446744073709551615-", 100));
    // This start is 2^64, one more than 64 bits hold; if it wrapped to 0, the whole file would
    // match instead of nothing.
    EXPECT_FALSE(parse_byte_ranges("bytes=18446744073709551616-", 100));
    EXPECT_FALSE(parse_byte_ranges("bytes=18446744073709551616-18446744073709551617", 100));
    EXPECT_FALSE(parse_byte_ranges("bytes=999999999999999999999999999999-, 200-", 100));
    // An empty file has no byte 0, so even a range from the very start cannot be satisfied.
    EXPECT_FALSE(parse_byte_ranges("bytes=0-", 0));
}

TEST(AssetScope, AllowsExactFilesThroughLinks)
{
    ScratchDir dir;
    auto file = dir.write("a/shot.png", "png");
    auto sibling = dir.write("a/other.png", "png");
    std::filesystem::create_symlink(file, dir / "link.png");
    AssetScope scope;
    EXPECT_FALSE(scope.allows(file));
    scope.allow_file(dir / "link.png"); // allowing a link allows its target
    EXPECT_TRUE(scope.allows(file));
    EXPECT_TRUE(scope.allows(dir / "a/../a/shot.png"));
    EXPECT_FALSE(scope.allows(sibling));
    EXPECT_FALSE(scope.allows(dir / "a"));
    // A bare relative name is refused although a file with that name is allowed by its full path.
    EXPECT_FALSE(scope.allows("shot.png"));
    // A new link pointing elsewhere does not carry the permission with it.
    std::filesystem::remove(dir / "link.png");
    std::filesystem::create_symlink(sibling, dir / "link.png");
    EXPECT_FALSE(scope.allows(dir / "link.png"));
}

std::string header(const AssetResponse& response, const std::string& name)
{
    // An absent header reads as an empty string, and names are compared with exact case.
    for (const auto& [key, value] : response.headers) {
        if (key == name) return value;
    }
    return "";
}

TEST(RespondAsset, StatusesAndBodies)
{
    ScratchDir dir;
    std::string bytes = "0123456789abcdefghij";
    auto file = dir.write("clip.mp4", bytes);
    auto denied = dir.write("denied.png", "x");
    AssetScope scope;
    scope.allow_file(file);
    scope.allow_file(denied);
    // Allowed but not created, so that the request for it below gets past the scope and ends in
    // 404 instead of 403.
    scope.allow_file(dir / "later.png");

    auto whole = respond_asset(scope, file, "");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(read_whole_file(whole), bytes);
    EXPECT_EQ(whole.content_length, 20u);
    EXPECT_EQ(header(whole, "Content-Type"), "video/mp4");
    auto upper_case = dir.write("PHOTO.JPG", "jpg");
    scope.allow_file(upper_case);
    EXPECT_EQ(header(respond_asset(scope, upper_case, ""), "Content-Type"), "image/jpeg");

    auto part = respond_asset(scope, file, "bytes=2-4");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "234");
    EXPECT_EQ(header(part, "Content-Range"), "bytes 2-4/20");

    // With 20 bytes, "-2" means bytes 18-19, which hold "ij". Each part carries its own
    // Content-Range, followed by a blank line and the data.
    auto multi = respond_asset(scope, file, "bytes=0-1,-2");
    EXPECT_EQ(multi.status, 206);
    EXPECT_NE(header(multi, "Content-Type").find("multipart/byteranges; boundary="), std::string::npos);
    EXPECT_NE(multi.body.find("Content-Range: bytes 0-1/20\r\n\r\n01\r\n"), std::string::npos);
    EXPECT_NE(multi.body.find("Content-Range: bytes 18-19/20\r\n\r\nij\r\n"), std::string::npos);

    EXPECT_EQ(respond_asset(scope, file, "bytes=50-").status, 416);
    // This file does not exist either, yet the answer is 403: being outside the scope outweighs
    // being missing.
    EXPECT_EQ(respond_asset(scope, dir / "other.mp4", "").status, 403);
    EXPECT_EQ(respond_asset(scope, dir / "later.png", "").status, 404);
    // Root can read a file whatever its mode bits say, so the unreadable case means something only
    // for other users.
    if (::geteuid() != 0) {
        ::chmod(denied.c_str(), 0);
        EXPECT_EQ(respond_asset(scope, denied, "").status, 403);
    }
}

TEST(RespondAsset, LongRangesAreAnsweredInPart)
{
    ScratchDir dir;
    // From byte 10 there are kMaxRangeBody + 90 bytes left, 90 more than one answer may carry, so
    // the body has to be cut.
    auto file = dir.write("big.bin", std::string(kMaxRangeBody + 100, 'b'));
    AssetScope scope;
    scope.allow_file(file);
    auto part = respond_asset(scope, file, "bytes=10-");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body.size(), kMaxRangeBody);
    // The last position is inclusive, hence the - 1, while the total after the slash stays the
    // full file size.
    EXPECT_EQ(header(part, "Content-Range"),
              "bytes 10-" + std::to_string(10 + kMaxRangeBody - 1) + "/" + std::to_string(kMaxRangeBody + 100));
}

TEST(AssetUrl, EncodesEveryReservedByte)
{
    // Slashes are encoded too, so the whole path travels as a single segment after the host.
    EXPECT_EQ(asset_url("/home/u/My Shot #1?.png"), "asset://localhost/%2Fhome%2Fu%2FMy%20Shot%20%231%3F.png");
}

} // namespace
} // namespace ruvo
