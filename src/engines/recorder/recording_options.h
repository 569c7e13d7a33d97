#pragma once
// What a screen recording records and how: the recorder screen's options, read from
// JSON and checked before a recording starts.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace ruvo
{

// A rectangle of the desktop in physical pixels: a whole monitor or a picked area.
struct RecordArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const RecordArea&) const = default;
};

struct ScreenSource {
    RecordArea area;
    bool operator==(const ScreenSource&) const = default;
};
struct RegionSource {
    RecordArea area;
    bool operator==(const RegionSource&) const = default;
};
struct WindowSource {
    std::string title;
    bool operator==(const WindowSource&) const = default;
};
using Source = std::variant<ScreenSource, RegionSource, WindowSource>;

// The rectangle of a screen or region source; none for a window.
std::optional<RecordArea> source_area(const Source& source);

struct RecordOptions {
    Source source;
    std::uint32_t fps = 30;
    bool cursor = true;
    bool cursor_ring = false;
    std::optional<std::string> mic;
    bool system_audio = false;
    std::optional<std::string> camera;
    bool operator==(const RecordOptions&) const = default;
};

// Reads an object (or an array of the values in field order). Unknown keys are
// ignored. Throws EngineError::InvalidOptions with the reader's reason.
RecordOptions record_options_from_json(const nlohmann::json& value);

// The checks a recording started from the recorder screen must pass, in order; the
// first that fails throws EngineError::InvalidOptions ("frame rate must be 30 or 60",
// "the recording area is too small", "choose a window", "choose a camera from the list").
void check_record_options(const RecordOptions& options);

} // namespace ruvo
