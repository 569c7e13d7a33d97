/*
 * Checks the JSON the capture overlay exchanges with the engine: rectangles and modes are read
 * from it, and the answer with mode and shot is written to it. The readers report a bad value as
 * std::invalid_argument, and reason_of turns that into plain text so that good and bad inputs can
 * sit in one table. The writer's failure is an EngineError, so it is tested by type instead.
 */
#include "engines/capture/capture_records.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>
#include <stdexcept>
#include <string>

namespace ruvo
{
namespace
{

using Json = nlohmann::json;

// Gives "" when body returns normally, so a bad value that is accepted fails the comparison with
// its expected reason. Other exception types are not caught here and fail the test themselves.
std::string reason_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

// The overlay may answer any rectangle; only its form is checked here.
TEST(CaptureRecordsTest, RectangleReaderTakesObjectsAndArraysAndRefusesBadValues)
{
    struct Case {
        Json value;
        // Empty means the value must be refused, and only then is reason compared.
        std::optional<Rect> read;
        std::string reason;
    };
    // Keys may come in any order and extra ones are ignored, while an array is taken as x, y,
    // width, height. The array row uses the ends of both ranges; 2147483648, one past the largest
    // i32, is refused for x.
    const Case cases[] = {
        {{{"x", -5}, {"y", 10}, {"width", 0}, {"height", 3}}, Rect{-5, 10, 0, 3}, ""},
        {{{"height", 4}, {"width", 3}, {"y", 2}, {"x", 1}, {"extra", true}}, Rect{1, 2, 3, 4}, ""},
        {Json::array({-2147483648LL, 2147483647, 4294967295U, 0}), Rect{INT32_MIN, INT32_MAX, UINT32_MAX, 0}, ""},
        {{{"x", 1}, {"y", 2}, {"width", 3}}, std::nullopt, "missing field `height`"},
        {{{"x", 1.5}, {"y", 2}, {"width", 3}, {"height", 4}},
         std::nullopt,
         "invalid type: floating point `1.5`, expected i32"},
        {{{"x", 1}, {"y", 2}, {"width", -3}, {"height", 4}}, std::nullopt, "invalid value: integer `-3`, expected u32"},
        {{{"x", 2147483648LL}, {"y", 2}, {"width", 3}, {"height", 4}},
         std::nullopt,
         "invalid value: integer `2147483648`, expected i32"},
        {Json::array({1, 2, 3}), std::nullopt, "invalid length 3, expected struct Rect with 4 elements"},
        {"1,2,3,4", std::nullopt, "invalid type: string \"1,2,3,4\", expected struct Rect"},
    };
    for (const auto& [value, read, reason] : cases) {
        SCOPED_TRACE(value.dump());
        if (read) {
            EXPECT_EQ(rect_from_json(value), *read);
        } else {
            EXPECT_EQ(reason_of([&] { rect_from_json(value); }), reason);
        }
    }
}

TEST(CaptureRecordsTest, ModeReaderTakesNamesAndUnitObjectsOnly)
{
    EXPECT_EQ(capture_mode_from_json("image"), CaptureMode::Image);
    EXPECT_EQ(capture_mode_from_json("pick"), CaptureMode::Pick);
    EXPECT_EQ(capture_mode_from_json({{"scroll", nullptr}}), CaptureMode::Scroll);
    const std::string expected = "expected one of `image`, `text`, `color`, `record`, `gif`, `pick`, `scroll`";
    EXPECT_EQ(reason_of([] { capture_mode_from_json("Image"); }), "unknown variant `Image`, " + expected);
    EXPECT_EQ(reason_of([] {
                  capture_mode_from_json({{"Scroll", nullptr}});
              }),
              "unknown variant `Scroll`, " + expected);
    // Only the refusal counts in these two, not its wording. A unit mode carries null, so
    // {"image": 1} is turned down although the name is known.
    EXPECT_NE(reason_of([] { capture_mode_from_json(3); }), "");
    EXPECT_NE(reason_of([] { capture_mode_from_json({{"image", 1}}); }), "");
}

// The overlay page reads the answer by key, but the order is part of the wire form.
TEST(CaptureRecordsTest, CaptureInfoWritesTheModeThenTheShotInItsFieldOrder)
{
    CaptureShot shot;
    shot.image = "/tmp/ruvo-work-1/monitor1.png";
    shot.index = 1;
    shot.x = -1920;
    shot.y = 0;
    shot.width = 1920;
    shot.height = 1080;
    shot.windows = {{"Editor — notes", -10, 20, 800, 600}};
    // The answer is compared as text, which makes key order count: a map sorted by name would put
    // height before index.
    const auto answer = capture_info_json(CaptureMode::Color, shot);
    EXPECT_EQ(
        answer.dump(),
        R"(["color",{"index":1,"x":-1920,"y":0,"width":1920,"height":1080,"image":"/tmp/ruvo-work-1/monitor1.png",)"
        R"("windows":[{"title":"Editor — notes","x":-10,"y":20,"width":800,"height":600}]}])");

    // Without windows the key stays, holding an empty array rather than null.
    shot.windows.clear();
    EXPECT_EQ(capture_shot_json(shot)["windows"], nlohmann::ordered_json::array());
    // The byte 0xFF never occurs in UTF-8, so this path has no JSON string form.
    shot.image = "/tmp/\xff.png";
    EXPECT_THROW(capture_shot_json(shot), EngineError);
}

} // namespace
} // namespace ruvo
