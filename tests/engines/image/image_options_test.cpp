/*
 * Turns JSON values into ImageOptions through parse_image_options and compares either the
 * resulting fields or the message of the refusal. Two thin adapters pass that parser to shared
 * helpers for option cases, and small builders start from a minimal valid object so that a case
 * can spoil one key at a time. The tests go from the shape of the JSON, through defaults and the
 * keyed and array forms, to the range rules and the order in which they are applied. The last two
 * check colour parsing and the format names directly. Each test builds its own input, so they can
 * run in any order.
 */
#include "engines/image/image_options.h"
#include "engines/image/image_steps.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/color.h"
#include "core/error.h"
#include "support/options_cases.h"

namespace ruvo
{
namespace
{

using nlohmann::json;

// Gives the whole error text, including the "Invalid options: " prefix, or an empty string when
// the value is accepted. The tables passed to expect_cases leave that prefix out, so a message
// cannot be copied from one use to the other unchanged.
std::string options_error(const json& value)
{
    // The qualified name picks the shared helper; inside this namespace the bare name would find
    // this wrapper first.
    return testing::options_error([](const json& options) { return parse_image_options(options); }, value);
}

// Each case pairs a JSON value with the message it must be refused with. An empty message means
// that the value must be accepted.
void expect_cases(const std::vector<testing::OptionsCase>& cases)
{
    testing::expect_options_cases([](const json& options) { return parse_image_options(options); }, cases);
}

// A valid object with `key` set to `value`.
json png_with(const char* key, json value)
{
    // nlohmann::json reads a braced list as an object only when each element is a pair starting
    // with a string, which is why the doubled braces matter. By the same rule the crop case {0, 0,
    // 1} further down becomes an array.
    json options = {{"format", "png"}};
    options[key] = std::move(value);
    return options;
}

// Counts pieces, not bytes: a two-byte letter repeated 200 times gives 400 bytes but 200
// characters, which is what the length cases below depend on.
std::string repeat(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Builds a png job with a text watermark. The kind is set here and replaces one the caller gave,
// but the text is not filled in, so callers have to supply it to get past the reader.
json text_mark(json fields)
{
    fields["kind"] = "text";
    return png_with("watermark", std::move(fields));
}

// These faults are found while the JSON is read into typed fields, before a range rule has its
// say. A quality of 256 does not fit a u8 and is reported as such, while 101 does fit and gets the
// "1-100" message in EachRuleHasItsMessage.
TEST(ReadImageOptions, StructureFaultsUseTheReadersWording)
{
    // Shared by the three near misses `jpeg`, `tif` and `PNG`, which show that names match
    // exactly, with no aliases and no folding of case. The order of the list is part of the
    // message, so a new format changes this string too.
    const std::string formats = "expected one of `jpg`, `png`, `webp`, `avif`, `bmp`, `tiff`, `ico`, `pdf`";
    // Several numbers are chosen to expose a narrowing conversion. An upscale of 258 would wrap to
    // 2 in eight bits and a rotation of 65536 to 0 in sixteen, both valid settings, so only a
    // check before narrowing refuses them. The array of seventeen nulls is refused for its length,
    // although a null quality alone would also be a fault.
    expect_cases({
        {json::object(), "missing field `format`"},
        {nullptr, "invalid type: null, expected struct ImageOptions"},
        {"png", "invalid type: string \"png\", expected struct ImageOptions"},
        {{{"format", "jpeg"}}, "unknown variant `jpeg`, " + formats},
        {{{"format", "tif"}}, "unknown variant `tif`, " + formats},
        {{{"format", "PNG"}}, "unknown variant `PNG`, " + formats},
        {{{"format", 1}}, "invalid type: integer `1`, expected enum ImageFormat"},
        {png_with("quality", 256), "invalid value: integer `256`, expected u8"},
        {png_with("quality", -1), "invalid value: integer `-1`, expected u8"},
        {png_with("quality", 85.0), "invalid type: floating point `85.0`, expected u8"},
        {png_with("quality", "85"), "invalid type: string \"85\", expected u8"},
        // Null stands for "absent" only in the optional fields.
        {png_with("quality", nullptr), "invalid type: null, expected u8"},
        {png_with("flipH", nullptr), "invalid type: null, expected a boolean"},
        {png_with("background", nullptr), "invalid type: null, expected a string"},
        {png_with("autoOrient", "yes"), "invalid type: string \"yes\", expected a boolean"},
        {png_with("rotate", -90), "invalid value: integer `-90`, expected u16"},
        {png_with("rotate", 65536), "invalid value: integer `65536`, expected u16"},
        {png_with("pdfMode", "single"), "unknown variant `single`, expected one of `perImage`, `combined`"},
        {png_with("rename", 5), "invalid type: integer `5`, expected a string"},
        {png_with("upscale", 258), "invalid value: integer `258`, expected u8"},
        {png_with("resize", json::object()), "missing field `mode`"},
        {png_with("resize", "none"), "invalid type: string \"none\", expected internally tagged enum Resize"},
        {png_with("resize", {{"mode", "fit"}}),
         "unknown variant `fit`, expected one of `none`, `percent`, `max`, `exact`"},
        {png_with("resize", {{"mode", "percent"}}), "missing field `percent`"},
        {png_with("resize", {{"mode", "percent"}, {"percent", nullptr}}), "invalid type: null, expected f32"},
        {png_with("resize", {{"mode", "max"}, {"width", 1.5}}), "invalid type: floating point `1.5`, expected u32"},
        {png_with("resize", {{"mode", "max"}, {"width", -1}}), "invalid value: integer `-1`, expected u32"},
        {png_with("resize", {{"mode", "exact"}, {"width", 100}, {"height", 100}}), "missing field `fit`"},
        {png_with("resize", {{"mode", "exact"}, {"width", 100}, {"height", 100}, {"fit", "fill"}}),
         "unknown variant `fill`, expected one of `stretch`, `contain`, `cover`"},
        {png_with("crop", {{"x", 0}, {"y", 0}, {"w", 1}}), "missing field `h`"},
        {png_with("crop", {0, 0, 1}), "invalid length 3, expected struct CropBox with 4 elements"},
        {png_with("crop", "all"), "invalid type: string \"all\", expected struct CropBox"},
        {png_with("watermark", {{"text", "a"}}), "missing field `kind`"},
        {png_with("watermark", {{"kind", "logo"}}), "unknown variant `logo`, expected one of `text`, `image`"},
        {png_with("watermark", {{"kind", "text"}}), "missing field `text`"},
        {png_with("watermark", {{"kind", "image"}}), "missing field `path`"},
        {png_with("watermark", {{"kind", "image"}, {"path", 3}}), "invalid type: integer `3`, expected path string"},
        {text_mark({{"text", "a"}, {"position", "middle"}}),
         "unknown variant `middle`, expected one of `topLeft`, `topRight`, `bottomLeft`, `bottomRight`, `center`"},
        {text_mark({{"text", "a"}, {"size", nullptr}}), "invalid type: null, expected f32"},
        {json::array(), "invalid length 0, expected struct ImageOptions with 16 elements"},
        {json(std::vector<json>(17, nullptr)), "invalid length 17, expected fewer elements in array"},
        {json::array({"png", nullptr}), "invalid type: null, expected u8"},
    });
}

// The format is the one field that must be present, so this pins the value each other field takes
// when it is left out. Other tests lean on these defaults when they set a single key.
TEST(ReadImageOptions, FormatAloneTakesEveryDefault)
{
    const ImageOptions options = parse_image_options({{"format", "png"}});
    EXPECT_EQ(options.format, ImageFormat::Png);
    EXPECT_EQ(options.quality, 85);
    EXPECT_TRUE(std::holds_alternative<ResizeNone>(options.resize));
    EXPECT_EQ(options.background, "#ffffff");
    EXPECT_EQ(options.pdf_mode, PdfMode::PerImage);
    EXPECT_TRUE(options.auto_orient);
    EXPECT_FALSE(options.keep_metadata);
    // For the optional fields this asks whether a value is present at all, not whether the value
    // is false.
    EXPECT_FALSE(options.watermark);
    EXPECT_FALSE(options.rename);
    EXPECT_FALSE(options.crop);
    EXPECT_EQ(options.rotate, 0);
    EXPECT_FALSE(options.flip_h);
    EXPECT_FALSE(options.flip_v);
    EXPECT_FALSE(options.blur_faces);
    EXPECT_FALSE(options.upscale);
    EXPECT_FALSE(options.remove_background);
    // With no face blurring, upscaling or background removal requested, no model has to be
    // prepared.
    EXPECT_TRUE(image_steps_models(options).empty());
    EXPECT_FALSE(image_options_combine_inputs(options));
}

// Gives the fields values that differ from their defaults, so a key that was misspelt in the
// reader would show up as a default here.
TEST(ReadImageOptions, EveryFieldIsReadUnderItsExactKey)
{
    // The last two keys must be ignored. If `Quality` were matched without regard to case, its 0
    // would replace the 40 or be refused by the 1-100 rule.
    const ImageOptions options = parse_image_options(json::parse(R"({
        "format": "webp", "quality": 40, "background": "#FFaa00", "pdfMode": "combined",
        "autoOrient": false, "keepMetadata": true, "rename": " {name}-{n} ",
        "crop": {"x": 0.25, "y": 0.5, "w": 0.5, "h": 0.25}, "rotate": 270, "flipH": true, "flipV": true,
        "blurFaces": true, "upscale": 4, "removeBackground": true,
        "resize": {"mode": "exact", "width": 640, "height": 480, "fit": "cover"},
        "watermark": {"kind": "image", "path": "/tmp/logo.png", "opacity": 0.5, "position": "topLeft"},
        "Quality": 0, "unknownKey": [1, 2]
    })"));
    EXPECT_EQ(options.format, ImageFormat::Webp);
    EXPECT_EQ(options.quality, 40);
    // Kept as sent: nothing is trimmed or lower-cased.
    EXPECT_EQ(options.background, "#FFaa00");
    EXPECT_EQ(options.rename, " {name}-{n} ");
    EXPECT_EQ(options.pdf_mode, PdfMode::Combined);
    EXPECT_FALSE(options.auto_orient);
    EXPECT_TRUE(options.keep_metadata);
    // Stops the test when the crop is missing, since the lines below dereference it.
    ASSERT_TRUE(options.crop);
    // Exact comparison is sound here because 0.25 and 0.5 have exact binary forms, so converting
    // from JSON's double to float loses nothing.
    EXPECT_EQ(options.crop->x, 0.25F);
    EXPECT_EQ(options.crop->y, 0.5F);
    EXPECT_EQ(options.crop->w, 0.5F);
    EXPECT_EQ(options.crop->h, 0.25F);
    EXPECT_EQ(options.rotate, 270);
    EXPECT_TRUE(options.flip_h && options.flip_v && options.blur_faces && options.remove_background);
    EXPECT_EQ(options.upscale, 4);
    // std::get throws when the variant holds another alternative, so a wrongly chosen resize mode
    // fails the test at this line.
    const auto& exact = std::get<ResizeExact>(options.resize);
    EXPECT_EQ(exact.width, 640U);
    EXPECT_EQ(exact.height, 480U);
    EXPECT_EQ(exact.fit, Fit::Cover);
    const auto& mark = std::get<WatermarkImage>(*options.watermark);
    EXPECT_EQ(mark.path, "/tmp/logo.png");
    // The size was left out of the JSON. An image mark falls back to 20, whereas a text mark falls
    // back to 4, as the next test shows.
    EXPECT_EQ(mark.size, 20.0F);
    EXPECT_EQ(mark.opacity, 0.5F);
    EXPECT_EQ(mark.position, WatermarkPosition::TopLeft);
    // Prepared in the order background, faces, upscale.
    EXPECT_EQ(image_steps_models(options),
              (std::vector<ModelId>{ModelId::Background, ModelId::Faces, ModelId::Upscale}));
    // Combining needs a PDF as well as the combined mode.
    EXPECT_FALSE(image_options_combine_inputs(options));
}

// A null in an optional field reads the same as leaving the key out. This differs from fields such
// as quality, where null is refused.
TEST(ReadImageOptions, TextWatermarkDefaultsAndNullOptionals)
{
    const ImageOptions options = parse_image_options(json::parse(R"({
        "format": "jpg", "watermark": {"kind": "text", "text": " Draft "}, "rename": null, "crop": null,
        "upscale": null, "resize": {"mode": "max", "width": null, "height": 300}})"));
    const auto& mark = std::get<WatermarkText>(*options.watermark);
    // The spaces around the text survive. Blank text is refused by a rule, but text that passes is
    // not trimmed.
    EXPECT_EQ(mark.text, " Draft ");
    EXPECT_EQ(mark.size, 4.0F);
    EXPECT_EQ(mark.opacity, 0.6F);
    EXPECT_EQ(mark.position, WatermarkPosition::BottomRight);
    EXPECT_EQ(mark.color, "#ffffff");
    EXPECT_FALSE(options.rename || options.crop || options.upscale);
    const auto& max = std::get<ResizeMax>(options.resize);
    // One side may stay open as long as the other is given: the height of 300 alone satisfies the
    // rule that a maximum size needs a width or a height.
    EXPECT_FALSE(max.width);
    EXPECT_EQ(max.height, 300U);

    // Takes a copy on purpose. The parsed options are a temporary that ends with this statement,
    // so a reference obtained through std::get would dangle on the next line.
    const auto percent = std::get<ResizePercent>(
        parse_image_options(png_with("resize", {{"mode", "percent"}, {"percent", 12.5}})).resize);
    EXPECT_EQ(percent.percent, 12.5F);
}

// In the array form the position stands for the key, so moving a field in the declaration changes
// the meaning of arrays already written. Trailing fields may be left off and then take their
// defaults.
TEST(ReadImageOptions, ArrayGivesTheFieldsInDeclarationOrder)
{
    const ImageOptions short_form =
        parse_image_options(json::array({"jpg", 50, {{"mode", "percent"}, {"percent", 50}}}));
    EXPECT_EQ(short_form.format, ImageFormat::Jpg);
    EXPECT_EQ(short_form.quality, 50);
    EXPECT_EQ(std::get<ResizePercent>(short_form.resize).percent, 50.0F);
    EXPECT_EQ(short_form.background, "#ffffff");
    EXPECT_TRUE(short_form.auto_orient);

    // All sixteen positions are filled, with null for the watermark and the crop given as an array
    // of its own. Neighbouring booleans such as flipH and flipV get opposite values, so reading
    // two of them in swapped order would be noticed.
    const ImageOptions full = parse_image_options(json::parse(
        R"(["pdf", 90, {"mode": "none"}, "000000", "combined", false, true, null, "page {n}",
            [0, 0, 0.5, 0.5], 90, true, false, true, 2, true])"));
    EXPECT_EQ(full.format, ImageFormat::Pdf);
    EXPECT_EQ(full.background, "000000");
    // Both conditions hold here, the pdf format and the combined mode. The webp options in
    // EveryFieldIsReadUnderItsExactKey have only the mode and are not combined.
    EXPECT_TRUE(image_options_combine_inputs(full));
    EXPECT_FALSE(full.auto_orient);
    EXPECT_TRUE(full.keep_metadata);
    EXPECT_FALSE(full.watermark);
    EXPECT_EQ(full.rename, "page {n}");
    ASSERT_TRUE(full.crop);
    EXPECT_EQ(full.crop->w, 0.5F);
    EXPECT_EQ(full.rotate, 90);
    EXPECT_TRUE(full.flip_h);
    EXPECT_FALSE(full.flip_v);
    EXPECT_TRUE(full.blur_faces);
    EXPECT_EQ(full.upscale, 2);
    EXPECT_TRUE(full.remove_background);
}

// Covers the rules applied to values that were read without trouble. Most limits appear as a value
// just inside and one just outside, so shifting a bound or swapping a strict comparison for an
// inclusive one breaks a case.
TEST(ValidateImageOptions, EachRuleHasItsMessage)
{
    const json percent = {{"mode", "percent"}};
    // Copies the base object before adding the percentage, so one call leaves nothing behind for
    // the next.
    auto with_percent = [&](json value) {
        json resize = percent;
        resize["percent"] = std::move(value);
        return png_with("resize", resize);
    };
    // Takes doubles, as JSON holds them, while the options store floats. A width of 1e39 is beyond
    // the largest float, about 3.4e38, and still has to end as a crop outside the picture.
    auto crop = [](double x, double y, double w, double h) {
        return png_with("crop", {{"x", x}, {"y", y}, {"w", w}, {"h", h}});
    };
    // For a crop, position and size are judged together: 0.5 + 0.6 = 1.1 passes the right edge,
    // while 0.99 + 0.01 just reaches it. A side of 0.01 is accepted and 0.009 is too small. For a
    // name pattern, blankness ignores surrounding white space but the length does not: a space and
    // 119 letters make 120 and pass, a space and 120 letters make 121 and fail.
    expect_cases({
        {png_with("quality", 0), "quality must be 1-100"},
        {png_with("quality", 101), "quality must be 1-100"},
        {png_with("quality", 1), ""},
        {png_with("quality", 100), ""},
        {with_percent(0.5), "percent must be 1-1000"},
        {with_percent(1000.5), "percent must be 1-1000"},
        {with_percent(1e39), "percent must be 1-1000"}, // beyond the float range: infinite
        {with_percent(1), ""},
        {with_percent(1000), ""},
        {png_with("resize", {{"mode", "max"}}), "max size needs a width or a height"},
        {png_with("resize", {{"mode", "max"}, {"width", nullptr}, {"height", nullptr}}),
         "max size needs a width or a height"},
        {png_with("resize", {{"mode", "max"}, {"width", 0}}), "size out of range"},
        {png_with("resize", {{"mode", "max"}, {"width", 800}, {"height", 20001}}), "size out of range"},
        {png_with("resize", {{"mode", "max"}, {"width", 20000}}), ""},
        {png_with("resize", {{"mode", "exact"}, {"width", 0}, {"height", 100}, {"fit", "cover"}}), "size out of range"},
        {png_with("resize", {{"mode", "exact"}, {"width", 100}, {"height", 20001}, {"fit", "stretch"}}),
         "size out of range"},
        {png_with("resize", {{"mode", "exact"}, {"width", 20000}, {"height", 1}, {"fit", "contain"}}), ""},
        {png_with("upscale", 3), "upscale by 2 or 4"},
        {png_with("upscale", 0), "upscale by 2 or 4"},
        {png_with("upscale", 2), ""},
        {png_with("upscale", 4), ""},
        {png_with("rotate", 360), "rotate by 90, 180 or 270 degrees"},
        {png_with("rotate", 45), "rotate by 90, 180 or 270 degrees"},
        {png_with("rotate", 0), ""},
        {png_with("rotate", 180), ""},
        {png_with("rotate", 270), ""},
        {crop(0.5, 0, 0.501, 1), ""}, // 1.001 is the allowance for an edge
        {crop(0.5, 0, 0.6, 1), "the crop area is outside the picture"},
        {crop(0, 0.5, 1, 0.6), "the crop area is outside the picture"},
        {crop(0, 0, 0.005, 1), "the crop area is outside the picture"},
        {crop(0, 0, 1, 0.009), "the crop area is outside the picture"},
        {crop(-0.1, 0, 0.5, 0.5), "the crop area is outside the picture"},
        {crop(0, 0, 1.5, 0.5), "the crop area is outside the picture"},
        {crop(0, 0, 1e39, 0.5), "the crop area is outside the picture"},
        {crop(0, 0, 1, 1), ""},
        {crop(0.99, 0.99, 0.01, 0.01), ""},
        {png_with("background", "#FFaa00"), ""},
        {png_with("background", "ffaa00"), ""},
        {png_with("background", "#ffaa0"), "bad color #ffaa0"},
        {png_with("background", "#gggggg"), "bad color #gggggg"},
        {png_with("background", "#fff"), "bad color #fff"},
        {png_with("background", "ffff"), "bad color ffff"},
        {png_with("background", "##ffaa00"), "bad color ##ffaa00"},
        {png_with("background", ""), "bad color "},
        {png_with("background", "ffaa\xC3\xA9"), "bad color ffaa\xC3\xA9"}, // six bytes, one letter not ASCII
        {text_mark({{"text", repeat("w", 200)}}), ""},
        {text_mark({{"text", repeat("w", 201)}}), "watermark text must be 1-200 characters"},
        {text_mark({{"text", repeat("\xC3\xA9", 200)}}), ""}, // characters, not bytes
        {text_mark({{"text", repeat("\xC3\xA9", 201)}}), "watermark text must be 1-200 characters"},
        {text_mark({{"text", " \t\n "}}), "watermark text must be 1-200 characters"},
        {text_mark({{"text", "\xE3\x80\x80\xC2\xA0"}}), "watermark text must be 1-200 characters"}, // U+3000, U+00A0
        {text_mark({{"text", ""}}), "watermark text must be 1-200 characters"},
        {text_mark({{"text", "a"}, {"color", "red"}}), "bad color red"},
        {text_mark({{"text", "a"}, {"color", "#00FF00"}}), ""},
        {text_mark({{"text", "a"}, {"size", 0.4}}), "watermark size must be 0.5-100%"},
        {text_mark({{"text", "a"}, {"size", 100.5}}), "watermark size must be 0.5-100%"},
        {text_mark({{"text", "a"}, {"size", 0.5}, {"opacity", 0.05}}), ""},
        {text_mark({{"text", "a"}, {"size", 100}, {"opacity", 1}}), ""},
        {text_mark({{"text", "a"}, {"opacity", 1.01}}), "watermark opacity must be 5-100%"},
        {png_with("watermark", {{"kind", "image"}, {"path", "missing.png"}, {"opacity", 0.04}}),
         "watermark opacity must be 5-100%"},
        {png_with("watermark", {{"kind", "image"}, {"path", "missing.png"}, {"size", 0}}),
         "watermark size must be 0.5-100%"},
        // The picture of a watermark is looked for when the job runs, not here.
        {png_with("watermark", {{"kind", "image"}, {"path", "/no/such/file.png"}}), ""},
        {png_with("rename", ""), "the name pattern must be 1-120 characters"},
        {png_with("rename", "   "), "the name pattern must be 1-120 characters"},
        {png_with("rename", "\xC2\xA0\xE2\x80\xAF"), "the name pattern must be 1-120 characters"}, // U+00A0, U+202F
        {png_with("rename", repeat("\xD0\x96", 120)), ""},
        {png_with("rename", repeat("\xD0\x96", 121)), "the name pattern must be 1-120 characters"},
        {png_with("rename", " " + repeat("x", 119)), ""},
        {png_with("rename", " " + repeat("x", 120)), "the name pattern must be 1-120 characters"},
        {png_with("rename", "plain"), ""},
    });
}

// Only one message is reported per job, so the order of the rules is visible to callers.
// Reordering the checks changes which message appears even when each rule stays the same.
TEST(ValidateImageOptions, TheFirstFailingRuleInOrderIsReported)
{
    const json bad_crop = {{"x", 0}, {"y", 0}, {"w", 0.005}, {"h", 1}};
    // Each field breaks a range rule but still has a readable type. A wrong type would be refused
    // by the reader first and the rules would not be reached.
    json all_bad = {{"format", "png"},
                    {"quality", 0},
                    {"resize", {{"mode", "max"}}},
                    {"upscale", 3},
                    {"rotate", 45},
                    {"crop", bad_crop},
                    {"background", "nope"},
                    {"watermark", {{"kind", "text"}, {"text", " "}, {"color", "red"}, {"opacity", 0}}},
                    {"rename", ""}};
    // The sequence has to match the order in which the rules run, because the loop removes the
    // faults one by one in this order.
    const std::vector<std::pair<const char*, const char*>> order{
        {"quality", "quality must be 1-100"},
        {"resize", "max size needs a width or a height"},
        {"upscale", "upscale by 2 or 4"},
        {"rotate", "rotate by 90, 180 or 270 degrees"},
        {"crop", "the crop area is outside the picture"},
        {"background", "bad color nope"},
        {"watermark", "watermark text must be 1-200 characters"},
        {"rename", "the name pattern must be 1-120 characters"},
    };
    // Each message shows while its rule and every later one fail; mending it reveals the next.
    for (const auto& [key, message] : order) {
        EXPECT_EQ(options_error(all_bad), std::string("Invalid options: ") + message) << key;
        // Removing the key puts the field back to its valid default or to absent, so its rule
        // passes and the next one in the list is the first to fail.
        all_bad.erase(key);
    }
    // Only the format is left by now, which is a valid job on its own.
    EXPECT_EQ(options_error(all_bad), "");

    // Inside a text watermark: text, then colour, then size, then opacity.
    expect_cases({
        {text_mark({{"text", "a"}, {"color", "red"}, {"size", 0}, {"opacity", 0}}), "bad color red"},
        {text_mark({{"text", "a"}, {"size", 0}, {"opacity", 0}}), "watermark size must be 0.5-100%"},
    });
}

// Calls the colour parser directly, without JSON around it, to check both the bytes and the error
// it throws.
TEST(ImageColor, ReadsThreeBytesOrNamesTheTextAsGiven)
{
    // Each pair of hex digits gives one byte, in either letter case: FF is 255, aa is 170 and 00
    // is 0. The leading # is optional.
    EXPECT_EQ(parse_color("#FFaa00"), (std::array<std::uint8_t, 3>{255, 170, 0}));
    EXPECT_EQ(parse_color("0a1B2c"), (std::array<std::uint8_t, 3>{10, 27, 44}));
    // Spaces are not skipped. " ffaa00" has six good digits after its space, and "#ff aa0" has the
    // length of a proper colour but holds a space among its digits.
    for (const char* bad : {"", "#", "#ffaa0", "ffaa000", "#gggggg", " ffaa00", "#ff aa0"}) {
        try {
            parse_color(bad);
            // Reached only when the call returns instead of throwing, so a colour accepted by
            // mistake cannot pass silently.
            ADD_FAILURE() << "accepted " << bad;
        } catch (const EngineError& error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::InvalidOptions);
            // The payload carries the bare message without the "Invalid options: " prefix, and
            // repeats the text exactly as given, with its spaces and #.
            EXPECT_EQ(error.payload(), std::string("bad color ") + bad);
        }
    }
}

TEST(ImageFormat, NamesAndExtensionsFollowTheFormatTable)
{
    // The list is written by hand, so a new format is not covered until it is added here.
    const std::vector<std::pair<ImageFormat, const char*>> formats{
        {ImageFormat::Jpg, "jpg"},   {ImageFormat::Png, "png"}, {ImageFormat::Webp, "webp"},
        {ImageFormat::Avif, "avif"}, {ImageFormat::Bmp, "bmp"}, {ImageFormat::Tiff, "tiff"},
        {ImageFormat::Ico, "ico"},   {ImageFormat::Pdf, "pdf"},
    };
    for (const auto& [format, name] : formats) {
        EXPECT_EQ(image_format_name(format), name);
        EXPECT_EQ(image_format_extension(format), name);
        // Closes the circle: the name a format reports must be read back as the same format, or
        // options written with that name would select another one.
        EXPECT_EQ(parse_image_options({{"format", name}}).format, format) << name;
    }
}

} // namespace
} // namespace ruvo
