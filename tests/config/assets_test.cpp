/*
 * Checks lookup in a table of Brotli-compressed files and the choice of file for a requested path.
 * The Table helper compresses the given contents and builds records that point into its own
 * strings, so it must stay alive while a table made from it is in use. The tests then go from
 * exact key lookup to serve_asset, which decodes the request, tries related names and falls back
 * to the root page, and gives nothing when that page is missing as well.
 */
#include "config/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ruvo
{
namespace
{

std::string compress(const std::string& bytes)
{
    // The buffer is sized for the worst case. The encoder takes size as the room available and
    // sets it to the bytes written, which is what the string is then trimmed to.
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A table like the embedder writes: sorted keys, compressed data.
class Table
{
  public:
    // `cut` names a file whose stored data is cut in half, as a damaged table would hold.
    explicit Table(Files files, const std::string& cut = "")
    {
        // Pairs compare by path first, so tests may list their files in any order and the records
        // still come out sorted by key.
        std::sort(files.begin(), files.end());
        for (auto& [path, bytes] : files) {
            keys_.push_back(path);
            data_.push_back(compress(bytes));
            // Half of a compressed stream cannot be decoded to its end, while the key and the
            // record stay in place.
            if (path == cut) data_.back().resize(data_.back().size() / 2);
        }
        // The pointers are taken only once both vectors are complete: a push_back that reallocates
        // moves the strings, and a short string keeps its characters inside the object, so earlier
        // pointers would dangle.
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            records_.push_back(
                {keys_[i].c_str(), reinterpret_cast<const unsigned char*>(data_[i].data()), data_[i].size()});
        }
    }
    AssetTable table() const { return AssetTable(records_); }

  private:
    std::vector<std::string> keys_;
    std::vector<std::string> data_;
    // Holds raw pointers into keys_ and data_, so a copy of this object would have records that
    // still point into the original.
    std::vector<EmbeddedAsset> records_;
};

TEST(AssetTable, LooksUpExactKeysOnly)
{
    Table t(Files{{"/index.html", "<html>page</html>"}, {"/assets/a.js", std::string(100000, 'j')}});
    EXPECT_EQ(t.table().lookup("/assets/a.js"), std::string(100000, 'j'));
    EXPECT_EQ(t.table().lookup("/index.html"), "<html>page</html>");
    // A prefix of a key is no match, and neither is a key without its leading slash.
    EXPECT_FALSE(t.table().lookup("/assets/a.j"));
    EXPECT_FALSE(t.table().lookup("index.html"));
    EXPECT_FALSE(AssetTable().lookup("/index.html"));
}

TEST(AssetTable, DamagedDataCountsAsMissing)
{
    Table fresh(Files{{"/index.html", "<html>page</html>"}, {"/z.js", std::string(5000, 'z')}}, "/z.js");
    EXPECT_FALSE(fresh.table().lookup("/z.js"));
    // A damaged script falls back to the page, like any missing file.
    auto served = serve_asset(fresh.table(), "/z.js");
    ASSERT_TRUE(served);
    EXPECT_EQ(served->name, "index.html");
}

TEST(ServeAsset, FallbackOrderAndKeys)
{
    Table t(Files{{"/index.html", "root page"},
                  {"/assets/index-D1.js", "script"},
                  {"/assets/index-D1.css", "style"},
                  {"/about.html", "about page"},
                  {"/guide/index.html", "guide page"},
                  {"/files/a b ü.txt", "spaced"},
                  {"/font.woff2", "font"}});
    struct Case {
        const char* request;
        const char* name;
        const char* type;
        bool html;
    };
    // The rows cover the ways to a file: "/about" gains ".html", "/guide" finds the index page in
    // its folder, extra slashes are ignored, and %C3%BC decodes to the two UTF-8 bytes of ü.
    // "/pdf/merge" matches no file and so gets the root page.
    const Case cases[] = {
        {"", "index.html", "text/html", true},
        {"/", "index.html", "text/html", true},
        {"/assets/index-D1.js", "assets/index-D1.js", "text/javascript", false},
        {"/assets/index-D1.js/", "assets/index-D1.js", "text/javascript", false},
        {"/assets/index-D1.css", "assets/index-D1.css", "text/css", false},
        {"/about", "about.html", "text/html", true},
        {"/guide", "guide/index.html", "text/html", true},
        {"/guide/", "guide/index.html", "text/html", true},
        {"/files/a%20b%20%C3%BC.txt", "files/a b ü.txt", "text/plain", false},
        {"/font.woff2", "font.woff2", "application/octet-stream", false},
        {"/pdf/merge", "index.html", "text/html", true},
        {"/assets//index-D1.js", "assets/index-D1.js", "text/javascript", false},
    };
    for (const auto& c : cases) {
        auto served = serve_asset(t.table(), c.request);
        // Stops the test here on a miss, since the next lines dereference the result.
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->name, c.name) << c.request;
        EXPECT_EQ(served->mime_type, c.type) << c.request;
        EXPECT_EQ(served->is_html, c.html) << c.request;
    }
    EXPECT_EQ(serve_asset(t.table(), "/assets/index-D1.js")->bytes, "script");
}

TEST(ServeAsset, NothingWithoutThePage)
{
    // Without /index.html there is nothing to fall back to, but a file that is present is still
    // served.
    Table t(Files{{"/assets/a.js", "script"}});
    EXPECT_FALSE(serve_asset(t.table(), "/missing"));
    EXPECT_TRUE(serve_asset(t.table(), "/assets/a.js"));
}

TEST(PercentDecode, DecodesBytesAndKeepsBrokenEscapes)
{
    EXPECT_EQ(percent_decode("/a%20b"), "/a b");
    EXPECT_EQ(percent_decode("%C3%BC"), "ü");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    // A lone 0xFF byte is not valid UTF-8, so it comes out as the replacement character U+FFFD,
    // whose three bytes are EF BF BD.
    EXPECT_EQ(percent_decode("%FF"), "\xEF\xBF\xBD");
}

} // namespace
} // namespace ruvo
