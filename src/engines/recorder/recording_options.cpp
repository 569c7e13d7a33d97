/*
 * Reads a recording's options from JSON and, in a separate step, checks their values.
 * record_options_from_json does not call check_record_options, so a struct it returns may still
 * hold a frame rate of 25 or an empty area; a caller that needs valid options must run both, in
 * that order. The source is read in two passes, since its kind decides which members belong to it.
 */
#include "engines/recorder/recording_options.h"

#include <array>
#include <string_view>

#include "core/error.h"
#include "core/json_options.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

// The order matters: read_source compares the position found here with 0 for a screen and
// kWindowKind for a window.
constexpr std::array<std::string_view, 3> kSourceKinds{"screen", "region", "window"};
constexpr std::size_t kWindowKind = 2;
// A source's kind and its members; in the array form the kind comes first.
constexpr std::array<std::string_view, 5> kAreaFields{"kind", "x", "y", "width", "height"};
constexpr std::array<std::string_view, 2> kWindowFields{"kind", "title"};
constexpr std::array<std::string_view, 7> kOptionFields{"source", "fps",         "cursor", "cursorRing",
                                                        "mic",    "systemAudio", "camera"};
constexpr std::size_t kMinimumSide = 16;
constexpr std::size_t kMaximumCameraBytes = 200;

std::optional<std::string> read_optional_text(const json& value)
{
    if (value.is_null()) return std::nullopt;
    return read_text(value);
}

Source read_source(const json& value)
{
    // Comes before value[0] below, because indexing a const empty JSON array is undefined
    // behaviour.
    if (value.is_array() && value.empty()) fail("invalid length 0, expected a kind and its members");
    const json& kind_value = value.is_array() ? value[0] : Fields(value, "enum Source").required("kind");
    const std::size_t kind = read_variant(kind_value, kSourceKinds, "enum Source");
    if (kind == kWindowKind) {
        // The value is wrapped again, now with the names that fit its kind: the array form of a
        // window is ["window", "Notes"], that of an area ["region", 0, 0, 640, 480].
        const Fields fields(value, {}, kWindowFields, ArrayForm::exact());
        return WindowSource{read_text(fields.required("title"))};
    }
    const Fields fields(value, {}, kAreaFields, ArrayForm::exact());
    RecordArea area;
    area.x = read_i32(fields.required("x"));
    area.y = read_i32(fields.required("y"));
    area.width = read_u32(fields.required("width"));
    area.height = read_u32(fields.required("height"));
    // Windows have already returned, so what is not a screen here is a region.
    if (kind == 0) return ScreenSource{area};
    return RegionSource{area};
}

bool blank(std::string_view text)
{
    return trim_space(text).empty();
}

} // namespace

std::optional<RecordArea> source_area(const Source& source)
{
    if (const auto* screen = std::get_if<ScreenSource>(&source)) return screen->area;
    if (const auto* region = std::get_if<RegionSource>(&source)) return region->area;
    return std::nullopt;
}

RecordOptions record_options_from_json(const json& value)
{
    const Fields fields(value, "struct RecordOptions", kOptionFields, ArrayForm::at_most());
    // The struct's own initial values serve as the defaults below, so a missing "fps" stays 30 and
    // a missing "cursor" stays on. Changing a default in RecordOptions changes it here too.
    RecordOptions options;
    options.source = read_source(fields.required("source"));
    // mic and camera read null as "none"; the other fields refuse it as the wrong type.
    options.fps = fields.with_non_null_default("fps", options.fps, read_u32);
    options.cursor = fields.with_non_null_default("cursor", options.cursor, read_bool);
    options.cursor_ring = fields.with_non_null_default("cursorRing", options.cursor_ring, read_bool);
    options.mic = fields.with_non_null_default("mic", options.mic, read_optional_text);
    options.system_audio = fields.with_non_null_default("systemAudio", options.system_audio, read_bool);
    options.camera = fields.with_non_null_default("camera", options.camera, read_optional_text);
    return options;
}

void check_record_options(const RecordOptions& options)
{
    if (options.fps != 30 && options.fps != 60) throw EngineError::invalid_options("frame rate must be 30 or 60");
    // source_area answers nothing for a window alone, which is why std::get<WindowSource> in the
    // other branch cannot throw.
    if (const auto area = source_area(options.source)) {
        // One short side is enough to refuse: 15 x 1000 fails, 16 x 16 passes.
        if (area->width < kMinimumSide || area->height < kMinimumSide)
            throw EngineError::invalid_options("the recording area is too small");
    } else if (blank(std::get<WindowSource>(options.source).title)) {
        throw EngineError::invalid_options("choose a window");
    }
    if (options.camera) {
        const std::string& name = *options.camera;
        // size() counts bytes, so a name of 100 three-byte characters (300 bytes) is too long.
        if (blank(name) || name.size() > kMaximumCameraBytes || name.find('\n') != std::string::npos ||
            name.find('"') != std::string::npos)
            throw EngineError::invalid_options("choose a camera from the list");
    }
}

} // namespace ruvo
