#pragma once
// What the preview card shows after a capture: a picture, recognised text, a colour,
// a recording, a failure or a notice.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace ruvo
{

struct PreviewImage {
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PreviewImage&) const = default;
};
struct PreviewText {
    std::string text;
    bool operator==(const PreviewText&) const = default;
};
struct PreviewColor {
    std::string hex;
    bool operator==(const PreviewColor&) const = default;
};
struct PreviewVideo {
    std::string path;
    bool operator==(const PreviewVideo&) const = default;
};
struct PreviewError {
    std::string message;
    bool operator==(const PreviewError&) const = default;
};
struct PreviewNotice {
    std::string message;
    std::optional<std::string> action; // "shortcuts" opens the shortcut settings
    bool operator==(const PreviewNotice&) const = default;
};

using PreviewInfo = std::variant<PreviewImage, PreviewText, PreviewColor, PreviewVideo, PreviewError, PreviewNotice>;

// {"kind": ..., then the variant's fields in order}.
nlohmann::ordered_json preview_info_json(const PreviewInfo& info);

} // namespace ruvo
