/*
 * Reads a command's JSON arguments into a checked Rect or CaptureMode, and writes a frozen monitor
 * back out as JSON. Both readers run inside as_argument_reason, so a failure in any field leaves
 * as one kind of argument error. The writers nest: the info answer wraps a shot, which writes its
 * windows in the order they are stored.
 */
#include "engines/capture/capture_records.h"

#include <array>
#include <string_view>

#include "core/error.h"
#include "core/json_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 4> kRectFields{"x", "y", "width", "height"};

} // namespace

Rect rect_from_json(const nlohmann::json& value)
{
    return json_options::as_argument_reason([&] {
        const json_options::Fields fields(value, "struct Rect", kRectFields, json_options::ArrayForm::exact());
        // The fields are read in their order, so the first missing or bad one is the one reported.
        Rect rect;
        // The corner is signed because a selection may start left of or above the picture: x = -5
        // is accepted, while width = -5 is out of range.
        rect.x = json_options::read_i32(fields.required("x"));
        rect.y = json_options::read_i32(fields.required("y"));
        rect.width = json_options::read_u32(fields.required("width"));
        rect.height = json_options::read_u32(fields.required("height"));
        return rect;
    });
}

CaptureMode capture_mode_from_json(const nlohmann::json& value)
{
    return json_options::as_argument_reason([&] {
        // The unit-variant object form {"scroll": null} names the mode by its only key.
        if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
            // The size test comes first, so begin() always points at a real key. An object such as
            // {"scroll": 1} falls through to read_enum.
            return parse_capture_mode(value.begin().key());
        }
        return json_options::read_enum<CaptureMode>(value, kCaptureModeNames, "enum CaptureMode");
    });
}

nlohmann::ordered_json captured_window_json(const CapturedWindow& window)
{
    return {
        {"title", window.title}, {"x", window.x}, {"y", window.y}, {"width", window.width}, {"height", window.height}};
}

nlohmann::ordered_json capture_shot_json(const CaptureShot& shot)
{
    // Starts as an explicit array so that a monitor without windows gives [] and not null.
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const CapturedWindow& window : shot.windows)
        windows.push_back(captured_window_json(window));
    const std::string image = shot.image.string();
    // A Linux path may hold any bytes, and the JSON library would object only later, when the
    // answer is serialised.
    if (!is_valid_utf8(image)) throw EngineError::message("path contains invalid UTF-8 characters");
    return {{"index", shot.index},          {"x", shot.x},           {"y", shot.y},
            {"width", shot.width},          {"height", shot.height}, {"image", image},
            {"windows", std::move(windows)}};
}

nlohmann::ordered_json capture_info_json(CaptureMode mode, const CaptureShot& shot)
{
    return nlohmann::ordered_json::array({capture_mode_name(mode), capture_shot_json(shot)});
}

} // namespace ruvo
