/*
 * Checks how typed values are read out of a command's JSON payload, and the exact words of the
 * ArgError thrown for a value that is missing, out of range or of another type. A small helper
 * turns that exception into text, so each refusal is one string comparison.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include <functional>

namespace ruvo
{
namespace
{

// The reason of the ArgError the read throws, or "" when it throws none.
std::string refusal(const std::function<void()>& read)
{
    // An exception of another type passes through and fails the test, so it cannot be taken for a
    // refusal.
    try {
        read();
    } catch (const ArgError& error) {
        return error.what();
    }
    return "";
}

TEST(Args, IntegersMustBeWholeNumbersThatFitSixtyFourSignedBits)
{
    const auto payload = nlohmann::json::parse(
        R"({"small":-5,"largest":9223372036854775807,"beyond":9223372036854775808,"half":1.5,"text":"5"})");
    const Args args("harness_sleep", payload);
    // The largest value is 2^63 - 1. One more still parses as an unsigned JSON number, and has to
    // be refused instead of wrapping to a negative one.
    EXPECT_EQ(args.integer("small"), -5);
    EXPECT_EQ(args.integer("largest"), INT64_MAX);
    const std::vector<std::pair<std::string, std::string>> refused{
        {"beyond", "invalid value: integer `9223372036854775808`, expected an integer"},
        {"half", "invalid type: floating point `1.5`, expected an integer"},
        {"text", "invalid type: string \"5\", expected an integer"},
        {"missing", "command harness_sleep missing required key missing"},
    };
    for (const auto& [key, reason] : refused) {
        EXPECT_EQ(refusal([&] { args.integer(key); }),
                  "invalid args `" + key + "` for command `harness_sleep`: " + reason);
    }
}

TEST(Args, AnOptionalPathIsNoneWhenMissingOrNullAndAStringOtherwise)
{
    const auto payload = nlohmann::json::parse(R"({"none":null,"given":"/opt/office","wrong":5})");
    const Args args("detect_libreoffice", payload);
    // Absent and null both mean no path; a value of another type is an error, not a missing path.
    EXPECT_EQ(args.optional_path("absent"), std::nullopt);
    EXPECT_EQ(args.optional_path("none"), std::nullopt);
    EXPECT_EQ(args.optional_path("given"), "/opt/office");
    EXPECT_EQ(refusal([&] { args.optional_path("wrong"); }),
              "invalid args `wrong` for command `detect_libreoffice`: invalid type: integer `5`, expected a string");
    // A payload that is not an object holds no keys at all.
    const nlohmann::json list = nlohmann::json::array();
    EXPECT_EQ(Args("detect_libreoffice", list).optional_path("given"), std::nullopt);
}

} // namespace
} // namespace ruvo
