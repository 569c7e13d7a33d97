#pragma once
// The FFmpeg command lines of the video converter: one input converted (trimmed, scaled,
// its sound kept, normalised, removed or extracted), or several joined in list order into
// one picture size and frame rate. Pure functions over probed inputs and checked options.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/media_info.h"
#include "engines/programs/ffmpeg_packets.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/h264_encoder.h"
#include "engines/video/encoder_args.h"
#include "engines/video/loudness.h"
#include "engines/video/video_conversion.h"
#include "engines/video/video_options.h"

namespace ruvo
{

// The input, trimmed: "-ss" and the trim start, "-t" and the trimmed length, then
// `input_guard` and "-i". For reading its sound only: see input_seek_point for the picture.
void append_trimmed_input(FfmpegArgs& args, const std::filesystem::path& input, const Trim& trim,
                          const FfmpegArgs& input_guard);

// Where a conversion that decodes the picture asks FFmpeg to seek the input to. FFmpeg seeks
// MPEG transport and program streams by their times alone, without knowing where the key
// frames are, and the picture then starts at the first key frame after the point it found:
// a start between key frames comes out late. Such an input is read from kSeekLead seconds
// before the start and cut exactly after decoding; any other is sought to the start itself.
double input_seek_point(const Trim& trim, const MediaInfo& probe);
// Beyond the usual spacing of key frames in those streams (half a second on broadcasts and
// discs, up to about ten seconds in recordings).
inline constexpr double kSeekLead = 12;

// The whole command line encoding `input` into `output` as `conversion` says. `input_guard`
// goes before the input's "-i" (media_input_guard_args). The sound is levelled with
// `loudness`'s measurement when `normalize` is set and there is one (loudness_filter).
FfmpegArgs single_conversion_args(const std::filesystem::path& input, const MediaInfo& probe,
                                  const VideoConversion& conversion, const std::filesystem::path& output,
                                  const FfmpegArgs& input_guard,
                                  const std::optional<LoudnessMeasure>& loudness = std::nullopt);

// The run that measures the loudness of the sound a single conversion levels: the first
// sound stream of `input`, trimmed as the conversion trims it, into no file.
FfmpegArgs loudness_measure_args(const std::filesystem::path& input, const VideoOptions& options,
                                 const FfmpegArgs& input_guard);

// Whether copying the packets cuts exactly the frames the trim asks for, judged on the
// video packets the copy lists (copied_packets_on_input_clock). A copy keeps the packets
// from the first key frame at or after the start, and those decoded before the end on the
// input's clock (FFmpeg stops at the first packet whose decoding time reaches it); a decode
// keeps the frames shown within the trimmed length of its first frame. Exact: a key frame
// lies on the start, and the packets the copy keeps are the frames the decode shows, with
// no packet so near the end that rounding could decide; the listing reaches past the end,
// or the picture ends on it.
bool copy_cut_is_exact(const Trim& trim, const MediaInfo& probe, const std::vector<VideoPacket>& packets);

// Whether the copy begins on the frame the trim starts at, from the packets it has listed
// so far (on the input's clock): its first packet is its first key frame. Nothing while
// none is listed.
std::optional<bool> copy_start_is_exact(const Trim& trim, const MediaInfo& probe,
                                        const std::vector<VideoPacket>& packets);

// The command line that cuts `input` into `output` by copying its streams, from the first
// key frame at or after the trim start. The same run lists into `packet_listing` (FFmpeg's
// "framecrc" format, written packet by packet) the video packets it copies and those
// within reach past the end, for copy_cut_is_exact.
FfmpegArgs trim_copy_args(const std::filesystem::path& input, const VideoConversion& conversion,
                          const std::filesystem::path& output, const std::filesystem::path& packet_listing,
                          const FfmpegArgs& input_guard);

// The packets of a copy's listing (parse_packet_listing), moved from the copy's clock,
// which starts at the trim start, to the input's.
std::vector<VideoPacket> copied_packets_on_input_clock(std::vector<VideoPacket> listed, const Trim& trim,
                                                       const MediaInfo& probe);

// The picture every joined clip is fitted into: the first clip with video, its size cut to
// even numbers (at least 2) and its frame rate (30 when unknown) kept within 1 to 60.
struct JoinPicture {
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    double fps = 30;
};
JoinPicture join_picture(const std::vector<JoinClip>& clips);

// The whole command line joining the clips into `output`: each fitted to the joined
// picture, a clip without sound given silence of its length, then concatenated.
FfmpegArgs join_args(const std::vector<JoinClip>& clips, const VideoConversion& conversion,
                     const std::filesystem::path& output, const FfmpegArgs& input_guard);

} // namespace ruvo
