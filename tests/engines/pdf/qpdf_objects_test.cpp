/*
 * Checks the two steps that locate a stream's raw bytes in a PDF without parsing the whole file:
 * reading object offsets from qpdf's listing, then finding the data at such an offset. The "obj:N
 * G R" key links the two. The second step must answer nothing unless the object number, the
 * dictionary, the keyword and the end all fit.
 */
#include "engines/pdf/qpdf_objects.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace ruvo
{
namespace
{

TEST(QpdfObjectOffsets, AreReadForObjectsStoredOutsideObjectStreams)
{
    // Only the second and third lines qualify. An object in an object stream has no file offset of
    // its own, and a line without a number or in another form is skipped. The generation is kept,
    // so 12/2 becomes "obj:12 2 R".
    const std::string shown = "1/0: compressed; stream = 713, index = 94\n"
                              "11/0: uncompressed; offset = 29086\n"
                              "12/2: uncompressed; offset = 15\n"
                              "13/0: uncompressed; offset = \n"
                              "a line of another form\n";
    const std::unordered_map<std::string, std::uint64_t> expected{{"obj:11 0 R", 29086}, {"obj:12 2 R", 15}};
    EXPECT_EQ(parse_object_offsets(shown), expected);
}

TEST(StreamDataAt, FindsTheDataOnlyWhereTheObjectAndItsEndAreWhole)
{
    // These 9 bytes push the object away from the start, so an offset counted from the object
    // instead of the file would pick the wrong text.
    const std::string head = "%PDF-1.4\n";
    // The wrong lengths fail at the end marker: with 4, the E still stands before it, and with 7,
    // the data would swallow the newline and the first letter of endstream.
    const struct {
        const char* name;
        std::string object;
        std::uint64_t length;
        bool found;
    } cases[] = {
        {"plain", "7 0 obj\n<< /Length 5 >>\nstream\nABCDE\nendstream\nendobj\n", 5, true},
        {"carriage returns, no spaces", "7 0 obj\r\n<</Length 5>>stream\r\nABCDE\r\nendstream", 5, true},
        {"no line before its end", "7 0 obj <</Length 5>> stream\nABCDEendstream", 5, true},
        {"brackets and the keyword inside strings and comments",
         "7 0 obj\n<< /A (x >> stream\n\\) >>stream\n) /B <3e3e> /C << /D [1 (()) 2] >> % >> stream\n"
         "/Length 5 >>\nstream\nABCDE\nendstream",
         5, true},
        {"a length too short", "7 0 obj\n<< /Length 4 >>\nstream\nABCDE\nendstream", 4, false},
        {"a length too long", "7 0 obj\n<< /Length 7 >>\nstream\nABCDE\nendstream", 7, false},
        {"another object there", "8 0 obj\n<< /Length 5 >>\nstream\nABCDE\nendstream", 5, false},
        {"another generation there", "7 1 obj\n<< /Length 5 >>\nstream\nABCDE\nendstream", 5, false},
        {"no end of line after the keyword", "7 0 obj\n<< /Length 5 >>\nstreamABCDE\nendstream", 5, false},
        {"no dictionary", "7 0 obj\n[1 2]\nstream\nABCDE\nendstream", 5, false},
        {"a dictionary not closed", "7 0 obj\n<< /Length 5 /A (>>\nstream\nABCDE\nendstream", 5, false},
        {"the file ends", "7 0 obj\n<< /Length 5 >>\nstream\nABC", 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream file(head + c.object);
        const std::optional<FileBytes> data = stream_data_at(file, "obj:7 0 R", head.size(), c.length);
        ASSERT_EQ(data.has_value(), c.found);
        // The cases that expect nothing end here, since there is no offset to follow.
        if (!data) continue;
        EXPECT_EQ(file.str().substr(data->offset, data->length), "ABCDE");
    }
}

TEST(StreamDataAt, ReadsALongDictionary)
{
    // Padded to at least 10000 bytes, so the stream keyword lies far behind the object's start and
    // a reader that looks only at a short first piece would miss it.
    std::string dict = "<< /Length 5 /Names [";
    while (dict.size() < 10000)
        dict += "(name) ";
    const std::string object = "7 0 obj\n" + dict + "] >>\nstream\nABCDE\nendstream";
    std::istringstream file(object);
    const std::optional<FileBytes> data = stream_data_at(file, "obj:7 0 R", 0, 5);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->offset, object.find("ABCDE"));
}

} // namespace
} // namespace ruvo
