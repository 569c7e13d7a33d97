#include "engines/capture/capture_records.h"

#include <array>
#include <stdexcept>
#include <string_view>

#include "core/error.h"
#include "core/json_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::string_view kRectType = "struct Rect";
constexpr std::array<std::string_view, 4> kRectFields{"x", "y", "width", "height"};

// The option readers speak in EngineError::InvalidOptions; argument readers hand
// their reason on as std::invalid_argument.
template <typename Read> auto as_argument_reason(Read read)
{
    try {
        return read();
    } catch (const EngineError& error) {
        throw std::invalid_argument(error.payload());
    }
}

// The fields are read in their order, so the first missing or bad one is the one reported.
template <typename Field> Rect rect_from_fields(Field field)
{
    Rect rect;
    rect.x = json_options::read_i32(field(0));
    rect.y = json_options::read_i32(field(1));
    rect.width = json_options::read_u32(field(2));
    rect.height = json_options::read_u32(field(3));
    return rect;
}

} // namespace

Rect rect_from_json(const nlohmann::json& value)
{
    return as_argument_reason([&] {
        if (value.is_array()) {
            if (value.size() != kRectFields.size()) {
                json_options::fail("invalid length " + std::to_string(value.size()) + ", expected " +
                                   std::string(kRectType) + " with 4 elements");
            }
            return rect_from_fields([&](std::size_t at) -> const nlohmann::json& { return value[at]; });
        }
        const json_options::Fields fields(value, kRectType);
        return rect_from_fields(
            [&](std::size_t at) -> const nlohmann::json& { return fields.required(kRectFields.at(at)); });
    });
}

CaptureMode capture_mode_from_json(const nlohmann::json& value)
{
    return as_argument_reason([&] {
        // The unit-variant object form {"scroll": null} names the mode by its only key.
        if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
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
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const CapturedWindow& window : shot.windows)
        windows.push_back(captured_window_json(window));
    const std::string image = shot.image.string();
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
