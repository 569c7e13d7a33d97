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

constexpr std::array<std::string_view, 3> kSourceKinds{"screen", "region", "window"};
constexpr std::array<std::string_view, 4> kAreaFields{"x", "y", "width", "height"};
constexpr std::array<std::string_view, 7> kOptionFields{"source", "fps",         "cursor", "cursorRing",
                                                        "mic",    "systemAudio", "camera"};
constexpr std::size_t kMinimumSide = 16;
constexpr std::size_t kMaximumCameraBytes = 200;

std::optional<std::string> read_optional_text(const nlohmann::json& value)
{
    if (value.is_null()) return std::nullopt;
    return json_options::read_text(value);
}

// `member(i)` gives the i-th member of the variant after the kind.
template <typename Member> Source source_of_kind(std::size_t kind, Member member)
{
    if (kind == 2) return WindowSource{json_options::read_text(member(0))};
    RecordArea area;
    area.x = json_options::read_i32(member(0));
    area.y = json_options::read_i32(member(1));
    area.width = json_options::read_u32(member(2));
    area.height = json_options::read_u32(member(3));
    if (kind == 0) return ScreenSource{area};
    return RegionSource{area};
}

Source source_from_json(const nlohmann::json& value)
{
    if (value.is_array()) {
        const auto& values = value.get_ref<const nlohmann::json::array_t&>();
        if (values.empty()) json_options::fail("invalid length 0, expected a kind and its members");
        const std::size_t kind = json_options::read_variant(values[0], kSourceKinds, "enum Source");
        const std::size_t members = kind == 2 ? 1 : kAreaFields.size();
        if (values.size() != members + 1) {
            json_options::fail("invalid length " + std::to_string(values.size()) + ", expected " +
                               std::to_string(members + 1) + " elements");
        }
        return source_of_kind(kind, [&](std::size_t at) -> const nlohmann::json& { return values[at + 1]; });
    }
    const json_options::Fields fields(value, "enum Source");
    const std::size_t kind = json_options::read_variant(fields.required("kind"), kSourceKinds, "enum Source");
    return source_of_kind(kind, [&](std::size_t at) -> const nlohmann::json& {
        return fields.required(kind == 2 ? std::string_view("title") : kAreaFields.at(at));
    });
}

// `field(i)` gives the i-th field, or null when it is absent.
template <typename Field> RecordOptions options_from_fields(Field field)
{
    RecordOptions options;
    options.source = source_from_json(*field(0));
    const auto read = [&]<typename T>(std::size_t at, T& target, auto reader) {
        if (const nlohmann::json* value = field(at); value != nullptr) target = reader(*value);
    };
    read(1, options.fps, json_options::read_u32);
    read(2, options.cursor, json_options::read_bool);
    read(3, options.cursor_ring, json_options::read_bool);
    read(4, options.mic, read_optional_text);
    read(5, options.system_audio, json_options::read_bool);
    read(6, options.camera, read_optional_text);
    return options;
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

RecordOptions record_options_from_json(const nlohmann::json& value)
{
    if (value.is_array()) {
        const auto& values = value.get_ref<const nlohmann::json::array_t&>();
        if (values.empty() || values.size() > kOptionFields.size()) {
            json_options::fail("invalid length " + std::to_string(values.size()) +
                               ", expected struct RecordOptions with at most 7 elements");
        }
        return options_from_fields(
            [&](std::size_t at) -> const nlohmann::json* { return at < values.size() ? &values[at] : nullptr; });
    }
    const json_options::Fields fields(value, "struct RecordOptions");
    const nlohmann::json& source = fields.required("source");
    return options_from_fields([&](std::size_t at) -> const nlohmann::json* {
        if (at == 0) return &source;
        // mic and camera read null as "none"; the other fields refuse it as the wrong type.
        const std::string_view key = kOptionFields.at(at);
        const auto found = value.find(std::string(key));
        return found == value.end() ? nullptr : &*found;
    });
}

void check_record_options(const RecordOptions& options)
{
    if (options.fps != 30 && options.fps != 60) throw EngineError::invalid_options("frame rate must be 30 or 60");
    if (const auto area = source_area(options.source)) {
        if (area->width < kMinimumSide || area->height < kMinimumSide)
            throw EngineError::invalid_options("the recording area is too small");
    } else if (blank(std::get<WindowSource>(options.source).title)) {
        throw EngineError::invalid_options("choose a window");
    }
    if (options.camera) {
        const std::string& name = *options.camera;
        if (blank(name) || name.size() > kMaximumCameraBytes || name.find('\n') != std::string::npos ||
            name.find('"') != std::string::npos)
            throw EngineError::invalid_options("choose a camera from the list");
    }
}

} // namespace ruvo
