/*
 * Runs the scrubber over short texts and compares the whole result. Paths and mail addresses are
 * replaced token by token, and a given user name even inside longer words, while separators,
 * quotes and other words stay. The length limit and the repair of broken UTF-8 are checked apart.
 */
#include "crash/scrub.h"

#include <gtest/gtest.h>

namespace ruvo
{
namespace
{

struct ScrubCase {
    const char* name;
    std::string text;
    // nullopt means there is no name to look for. A name of two letters is ignored, since al would
    // also hit parts of ordinary words; ann is replaced wherever it occurs.
    std::optional<std::string_view> user;
    std::string expected;
};

TEST(ScrubReport, RemovesPathsMailAddressesAndTheUserName)
{
    // A path with a line number keeps its part from src on, so pdf.rs:42 can still be found in the
    // program; without the number the whole path goes.
    const std::vector<ScrubCase> cases = {
        {"source location keeps its program path", "panic at C:\\Users\\ann\\proj\\src\\engines\\pdf.rs:42: boom",
         std::nullopt, "panic at src\\engines\\pdf.rs:42: boom"},
        {"same path without a line number", "panic at C:\\Users\\ann\\proj\\src\\engines\\pdf.rs: boom", std::nullopt,
         "panic at <path>: boom"},
        {"forward-slash source location", "at /home/ann/proj/src/jobs/mod.cpp:7:", std::nullopt,
         "at src/jobs/mod.cpp:7:"},
        {"mail address keeps its full stop", "mail ann.lee@example.org, or bob@x.io.", std::nullopt,
         "mail <email>, or <email>."},
        {"drive, home, temp and network paths", "D:/Docs/tax.pdf /home/ann/a.txt /tmp/x \\\\server\\share\\f",
         std::nullopt, "<path> <path> <path> <path>"},
        {"Linux mount and root homes", "/media/ann/usb/x.pdf /mnt/data/y /root/z", std::nullopt,
         "<path> <path> <path>"},
        {"quoted path keeps its quotes", "open \"/home/ann/My Files.docx\" failed", std::nullopt,
         "open \"<path> Files.docx\" failed"},
        {"single-quoted and back-quoted", "'/tmp/a' `C:\\b`", std::nullopt, "'<path>' `<path>`"},
        {"punctuation-only token unchanged", "done ... ok:;", std::nullopt, "done ... ok:;"},
        {"other words unchanged", "failed: the file /usr/share/x is gone", std::nullopt,
         "failed: the file /usr/share/x is gone"},
        {"two-letter user name stays", "al wrote al", std::string_view("al"), "al wrote al"},
        {"longer user name goes everywhere", "annie and joannie", std::string_view("ann"), "<user>ie and jo<user>ie"},
        {"unicode white space separates tokens", "x\u00a0/tmp/y\u3000z", std::nullopt, "x\u00a0<path>\u3000z"},
        {"drive letter after a multi-byte character", "\u00e9:/x", std::nullopt, "<path>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrub_report(c.text, c.user), c.expected);
    }
}

TEST(ScrubReport, CutsToFourThousandCharacters)
{
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += "\u00e9";
    const std::string scrubbed = scrub_report(text, std::nullopt);
    // The limit counts characters, not bytes: 4000 of the two-byte é make 8000 bytes, and no
    // character is cut in half.
    EXPECT_EQ(scrubbed.size(), 8000u);
    EXPECT_EQ(scrub_report(std::string(3999, 'a'), std::nullopt).size(), 3999u);
}

TEST(ScrubReport, BrokenUtf8BecomesReplacementCharacters)
{
    // 0xFF occurs in no valid UTF-8 text, and this one byte becomes one U+FFFD.
    EXPECT_EQ(scrub_report("a\xff b", std::nullopt), "a\uFFFD b");
}

} // namespace
} // namespace ruvo
