/*
 * Checks the text an EngineError shows for each kind of failure and that the reply carries the
 * same text as a plain JSON string. Paths get special care, because file names may hold arbitrary
 * bytes: invalid UTF-8 is replaced and control characters are written as visible escapes. The last
 * test covers the wrapper that turns standard library errors into Io errors.
 */
#include "core/error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>

namespace ruvo
{
namespace
{

TEST(EngineError, DisplayTextsOfEveryVariant)
{
    const std::pair<EngineError, std::string> cases[] = {
        {EngineError::file_not_found("/a/b.docx"), "File not found: /a/b.docx"},
        {EngineError::not_a_file("/a"), "Not a file: /a"},
        {EngineError::not_a_folder("/a/x.txt"), "Not a folder: /a/x.txt"},
        {EngineError::invalid_options("quality must be 1-100"), "Invalid options: quality must be 1-100"},
        {EngineError::unsupported("cannot read this"), "Unsupported or damaged file: cannot read this"},
        {EngineError::cancelled(), "Cancelled"},
        {EngineError::io(ENOENT), "No such file or directory (os error 2)"},
        {EngineError::io(ENOSPC), "No space left on device (os error 28)"},
        {EngineError::io_text("unexpected end of file"), "unexpected end of file"},
        {EngineError::message("qpdf failed"), "qpdf failed"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(std::string(error.what()), text);
        EXPECT_EQ(reply_engine_error(error), nlohmann::json(text));
    }
}

TEST(EngineError, PathThatIsNotUtf8IsShownWithReplacementCharacters)
{
    // The byte E9 begins a longer UTF-8 sequence, but "." cannot continue it, so this one byte
    // becomes U+FFFD.
    const auto error = EngineError::file_not_found(std::filesystem::path("/tmp/caf\xE9.txt"));
    EXPECT_EQ(std::string(error.what()), "File not found: /tmp/caf\xEF\xBF\xBD.txt");
}

// A name can break no line of a message nor reach a terminal as a command; an error made
// again from the text it carries (as a job's worker hands it on) reads the same.
TEST(EngineError, ControlCharactersInAPathAreWrittenOut)
{
    // C2 9B is the UTF-8 form of U+009B, a control character that terminals can read like ESC
    // followed by "[". It is escaped as one code point, not as two bytes.
    const auto error = EngineError::file_not_found("/a/b\tc\rd\x7f\xC2\x9B[2J\nx.mp4");
    const std::string shown = "/a/b\\tc\\rd\\x7f\\u009b[2J\\nx.mp4";
    EXPECT_EQ(std::string(error.what()), "File not found: " + shown);
    // The payload already holds the written-out escapes, so its backslashes must not be escaped a
    // second time.
    EXPECT_EQ(std::string(EngineError::file_not_found(error.payload()).what()), "File not found: " + shown);
    EXPECT_EQ(display_file_name("/home/ann/clip\x1b[31m.mp4"), "clip\\x1b[31m.mp4");
    // U+00A0 comes right after the control range U+0080 to U+009F, so it marks the edge where
    // escaping has to stop.
    EXPECT_EQ(display_path("/a/caf\xC3\xA9 \xC2\xA0.txt"), "/a/caf\xC3\xA9 \xC2\xA0.txt") << "no control character";
}

TEST(EngineError, SystemErrorsFromTheStandardLibraryBecomeIoErrors)
{
    try {
        io_errors_as_engine_errors([] { return std::filesystem::file_size("/no/such/file"); });
        FAIL() << "no error";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::Io);
        // The system's error number survives the conversion, so callers can test the code instead
        // of the text.
        EXPECT_EQ(error.os_code(), ENOENT);
        EXPECT_TRUE(std::string(error.what()).ends_with("(os error 2)"));
    }
}

} // namespace
} // namespace ruvo
