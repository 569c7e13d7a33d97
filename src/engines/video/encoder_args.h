#pragma once
// The FFmpeg arguments of a conversion's encoders (the video filter chain and codec, the
// audio codec and bitrate, the AV1 settings the compressor shares) and the whole command
// line of one compression pass. Pure functions over options that were checked before and
// an encoder that was chosen before: they never fail.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/media_info.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffmpeg_numbers.h"
#include "engines/programs/h264_encoder.h"
#include "engines/video/compress_plan.h"
#include "engines/video/video_formats.h"
#include "engines/video/video_plan.h"

namespace ruvo
{

// "-vf" and the filter chain, then the codec arguments ("-loop" "0" for GIF). `video` is
// the input's probed video stream, if it has one. `sought_to` is where on the input's clock
// the chain's frames start when the input is read from before the trim start and cut after
// the chain (input_seek_point). Audio-only formats get no arguments.
FfmpegArgs video_encoder_args(const VideoPlan& plan, const std::optional<VideoStreamInfo>& video, H264Encoder encoder,
                              std::optional<double> sought_to = std::nullopt);
// "-c:a" and the codec for the format, then how large its sound may be: "-b:a" with the
// bitrate (kept within what the encoder takes for that many channels), "-q:a" with the
// quality of about that bitrate for Vorbis, nothing for the lossless formats.
FfmpegArgs audio_encoder_args(const VideoFormatRow& format, std::uint32_t kbps, std::uint32_t channels);
// The highest Vorbis quality (-1 to 10) whose usual bitrate is at most `kbps`.
int vorbis_quality(std::uint32_t kbps);
// Every format's encoder takes this rate, and most sound is recorded at it.
inline constexpr std::uint32_t kUsualSampleRate = 48000;
// The sample rate (hertz) the format's sound is written at: the input's, or the usual
// rate when the format's encoder cannot take it or the input's is unknown (0). Filters
// that work at their own rate (the loudness filter's 192 kHz) must be told it.
std::uint32_t output_sample_rate(const VideoFormatRow& format, std::uint32_t input_rate);
// SVT-AV1 at a fixed bitrate, or at a constant rate factor.
FfmpegArgs av1_encoder_args(bool bitrate_mode, std::uint32_t kbps, std::uint32_t crf);
// What an H.264 encoder needs after its name and pixel format for -b:v to set its rate;
// `allow_skipped_frames` lets an encoder that can drop frames do so to hold the rate.
FfmpegArgs h264_rate_control_args(H264Encoder encoder, bool allow_skipped_frames = false);

// After the codec arguments of a picture whose frames keep the times they have in the
// input ("-fps_mode" "vfr"), on the input's own clock ("-enc_time_base:v" "-1"). Else
// FFmpeg encodes on the clock of the frame rate the input reports, and a recording that
// writes a frame only when something changes reports one far below the rate it shows at
// times: the frames that fall between two of its ticks are lost.
FfmpegArgs kept_frame_times_args();

// The whole command line of one compression pass from `input` into the MP4 `output`: the
// plan's picture size, frame-rate cap and bitrates, with a rate limit of 1.5 times the
// video bitrate over a buffer of twice it. Below the cap the frames keep their times. `input_guard` goes before the
// input's "-i" (media_input_guard_args).
FfmpegArgs compress_pass_args(const std::filesystem::path& input, const std::filesystem::path& output,
                              const CompressPlan& plan, H264Encoder encoder, bool allow_skipped_frames,
                              const FfmpegArgs& input_guard);

} // namespace ruvo
