/*
 * Assembles one FFmpeg command line, where order matters: options before an "-i" apply to that
 * input, and those after the last input apply to the output. The recording comes first, which
 * makes it input 0, and the card inputs are numbered after it.
 */
#include "engines/recorder/export_args.h"

#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffmpeg_numbers.h"
#include "engines/programs/program_runner.h"
#include "engines/recorder/parts_graph.h"
#include "engines/recorder/title_cards.h"

namespace ruvo
{

std::vector<std::string> export_args(const ExportPlan& plan, H264Encoder encoder)
{
    // "-nostdin" keeps FFmpeg from reading the console, and "-y" lets it write over an output file
    // that already exists.
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-y"};
    args.insert(args.end(), plan.input_guard.begin(), plan.input_guard.end());
    args.insert(args.end(), {"-i", path_arg(plan.recording)});

    const std::vector<CardPiece> cards = card_pieces(plan.options, plan.has_audio);
    const std::vector<std::string> card_inputs = card_input_args(cards, plan.frame, plan.has_audio);
    args.insert(args.end(), card_inputs.begin(), card_inputs.end());
    const std::string parts = build_parts_graph(plan.options.segments, plan.has_audio);
    args.insert(args.end(),
                {"-filter_complex",
                 cards.empty() ? parts : graph_with_cards(parts, cards, plan.frame, plan.has_audio, plan.font), "-map",
                 "[vout]"});

    // Mapped only with audio, because FFmpeg fails on a map to a label that the graph does not
    // define.
    if (plan.has_audio) args.insert(args.end(), {"-map", "[aout]", "-c:a", "aac", "-b:a", "192k"});
    // The software encoder (libx264) takes its average rate from -b:v alone.
    args.insert(args.end(),
                {"-c:v", std::string(h264_encoder_name(encoder)), "-pix_fmt", std::string(h264_pixel_format(encoder)),
                 "-b:v", bitrate_arg(export_kbps(plan.frame, plan.options.quality))});
    // "+faststart" puts the MP4 index at the front, so playback can begin before the whole file
    // has been read.
    append_args(args, {"-movflags", "+faststart", "-f", "mp4"});
    append_progress_output(args, plan.output);
    return args;
}

} // namespace ruvo
