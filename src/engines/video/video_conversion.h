#pragma once
// How one conversion is made, settled once its inputs are probed: whether a trim is cut by
// copying the streams or everything is encoded, whether the output keeps sound, how long it
// is, whether the sound is measured first to be levelled, and which H.264 encoder is asked
// for. The command lines and the job read these answers; none of them works one out again.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/media_info.h"
#include "engines/programs/h264_encoder.h"
#include "engines/video/video_plan.h"

namespace ruvo
{

struct VideoConversion {
    VideoPlan plan;
    bool copies = false; // a trim cut by copying the streams instead of encoding them again
    bool sound = false;  // the output has sound
    // The part of the input the output holds, in seconds, when the probe knows the length.
    std::optional<double> duration;
    bool levels_loudness = false; // the sound is measured first, then levelled by that measure
    H264Encoder encoder = H264Encoder::Software;
    // Bytes kept free at the front of an MP4 or MOV copy for the index FFmpeg writes there
    // at the end; without it the index is moved to the front by writing the whole file again.
    std::optional<std::uint64_t> index_room;
};

// The room a copied MP4 or MOV index takes at most: every packet of `seconds` of the
// probed streams, with room to spare, at the largest entry FFmpeg's muxer writes for one.
// Nothing when the probe does not tell the streams' rates, or the room would be so large
// that writing the file twice costs less than the room's place in it.
std::optional<std::uint64_t> copied_index_room(const MediaInfo& probe, double seconds, bool sound);

// Whether a single conversion can cut the input by copying its streams as far as the
// options alone tell: a video format other than GIF, a trim, no other change to the picture
// or the sound (size, frame rate, bitrate, subtitles, loudness), and an input whose streams
// are already in the codecs the format would be encoded with.
bool may_trim_by_copy(const VideoPlan& plan);

// One input converted. The duration is min(length, trim end) - trim start, and only when
// above 0. A copy names no encoder: asking for one would start looking for a graphics card's
// encoder it never uses.
VideoConversion settle_conversion(const VideoPlan& plan, const MediaInfo& probe, bool hardware_encoding);

// A trim's copy as started before FFprobe has answered (probe_ahead.h), from a picture and
// a sound (the command hangs on the probe only through whether the sound is kept); its
// index given room for such streams at the usual highest rates over the trim's length,
// when the trim has an end.
VideoConversion settle_copy_before_probe(const VideoPlan& plan);

// The conversion encoded after all, when its copy did not cut exactly.
VideoConversion encode_instead(VideoConversion copy, bool hardware_encoding);

struct JoinClip {
    std::filesystem::path path;
    MediaInfo probe;
};

// Whether the joined output has sound.
bool join_keeps_sound(const VideoPlan& plan, const std::vector<JoinClip>& clips);

// The sum of the clips' lengths, when every clip has one.
std::optional<double> join_duration(const std::vector<JoinClip>& clips);

// Several inputs joined in list order: always encoded, for join_duration.
VideoConversion settle_join(const VideoPlan& plan, const std::vector<JoinClip>& clips, bool hardware_encoding);

} // namespace ruvo
