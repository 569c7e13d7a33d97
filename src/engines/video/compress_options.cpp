// The structure of the compressor's options (keys, types, defaults), then the ranges,
// checked in a fixed order so the first fault decides the message.

#include "engines/video/compress_options.h"

#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/in_range.h"
#include "core/json_options.h"

namespace ruvo
{
namespace
{

using nlohmann::json;
using namespace json_options;

// The order matters: read_mode compares the index found here with 0, so "target" has to stay
// first.
constexpr std::array<std::string_view, 2> kModeKinds{"target", "quality"};

// The "kind" decides which other key is required: "mb" for a target size, "level" for a quality
// level.
CompressMode read_mode(const json& value)
{
    const Fields fields(value, "internally tagged enum Mode");
    if (read_variant(fields.required("kind"), kModeKinds, "variant identifier") == 0)
        return CompressToSize{read_f64(fields.required("mb"))};
    return CompressToQuality{read_quality_level(fields.required("level"))};
}

// The fallbacks for the sound bitrate and the codec come from the freshly built struct, so a
// default changed in CompressOptions takes effect here too.
CompressOptions read_compress_options(const json& value)
{
    const Fields fields(value, "struct CompressOptions");
    CompressOptions options;
    options.mode = read_mode(fields.required("mode"));
    options.max_height = fields.optional("maxHeight", read_u32);
    options.max_fps = fields.optional("maxFps", read_f64);
    options.audio_kbps = fields.with_non_null_default("audioKbps", options.audio_kbps, read_u32);
    options.codec = fields.with_non_null_default("codec", options.codec, read_video_codec);
    return options;
}

void check_compress_options(const CompressOptions& options)
{
    // get_if gives null for a quality level, which skips this check. The size is in megabytes, so
    // 100000 is the 100 GB of the message.
    if (const auto* size = std::get_if<CompressToSize>(&options.mode); size && !within(size->mb, 0.5, 100000))
        fail("target size must be between 0.5 MB and 100 GB");
    // An absent limit means the source's own value is kept, so only a limit that was given is
    // checked.
    if (options.max_height && !within(*options.max_height, 144, 4320))
        fail("max resolution must be between 144p and 4320p");
    if (options.max_fps && !within(*options.max_fps, 1, 120)) fail("fps cap must be between 1 and 120");
    if (!within(options.audio_kbps, 32, 320)) fail("audio bitrate must be between 32 and 320 kbps");
}

} // namespace

// Ranges are looked at only once the whole structure has been read: a frame-rate cap of 500
// together with a missing "mode" is reported as the missing key.
CompressOptions parse_compress_options(const json& value)
{
    CompressOptions options = read_compress_options(value);
    check_compress_options(options);
    return options;
}

} // namespace ruvo
