#pragma once
// Levelling the volume in two runs: FFmpeg's loudnorm first measures the sound as the
// conversion will take it, then the conversion applies one gain worked out from that
// measurement, so the output lands on the target loudness rather than near it. A
// measurement that cannot be had leaves the conversion to loudnorm's one-run form.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engines/video/encoder_args.h"

namespace ruvo
{

inline constexpr std::string_view kLoudnessFilter = "loudnorm=I=-16:TP=-1.5:LRA=11";

// What loudnorm reports of the input (print_format=json), as it reported it.
struct LoudnessMeasure {
    std::string input_i;
    std::string input_tp;
    std::string input_lra;
    std::string input_thresh;
    std::string target_offset;
};

// The measurement in FFmpeg's error lines: the last JSON object holding all five fields,
// each a finite number. Nothing otherwise (silence measures as "-inf").
std::optional<LoudnessMeasure> parse_loudness_report(const std::vector<std::string>& lines);

// The levelling filter: the one-run form without a measurement, else the same targets
// with the measured values and a single gain.
std::string loudness_filter(const std::optional<LoudnessMeasure>& measured);

// Runs the measurement. Nothing when FFmpeg fails or reports no usable measurement; a
// stop throws Cancelled.
std::optional<LoudnessMeasure> measure_loudness(const FfmpegArgs& args, std::stop_token stop);

} // namespace ruvo
