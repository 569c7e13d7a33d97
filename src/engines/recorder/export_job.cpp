/*
 * Exports an edited recording: it probes the file, fixes a plan, lets FFmpeg write to a temporary
 * file and gives the result its final name only after FFmpeg has succeeded. The plan stays the
 * same across attempts; only the encoder changes, so the arguments are built inside the retry
 * callback.
 */
#include "engines/recorder/export_job.h"

#include <filesystem>
#include <string>
#include <utility>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/h264_choice.h"
#include "engines/recorder/export_args.h"
#include "engines/recorder/parts_graph.h"
#include "engines/recorder/title_cards.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// One font for both cards, chosen from both texts together.
std::optional<fs::path> cards_font(const std::vector<CardPiece>& cards)
{
    // Without cards no font is looked up, and the plan's font stays empty.
    if (cards.empty()) return std::nullopt;
    std::string texts;
    for (const CardPiece& piece : cards)
        texts += piece.card.text;
    return title_card_font(texts);
}

} // namespace

JobOutputs run_export_job(const ExportOptions& options, JobContext& job)
{
    if (job.job.inputs.empty()) throw EngineError::message("no input");
    const fs::path recording = job.job.inputs.front();
    const MediaInfo probe = video_probe(recording, job.stop);
    if (!probe.video) throw EngineError::unsupported("this file has no video");
    refuse_oversized_picture(probe);
    const H264Encoder encoder = h264_encoder_for(true, job.settings.hardware_encoding);

    const fs::path output_dir = job.job.output_dir;
    const std::string stem = output_stem(recording) + " (edited)";
    TempFile temp = new_temp_output(output_dir);
    const WorkDir work;

    // FFmpeg runs in the work folder, so every path it is given is absolute.
    ExportPlan plan{fs::absolute(recording),    media_input_guard_args(), options,
                    export_frame(*probe.video), probe.audio.has_value(),  std::nullopt,
                    fs::absolute(temp.path())};
    // export_args derives the card list again from the same options and audio flag, so the texts
    // written here belong to the cards its graph shows.
    const std::vector<CardPiece> cards = card_pieces(options, plan.has_audio);
    write_card_texts(cards, work.path());
    plan.font = cards_font(cards);

    const double expected = expected_export_seconds(options);
    const auto progress = [&job](float fraction) { job.progress(fraction); };
    // The callback may run twice, the second time with the software encoder. Both attempts write
    // to the same temporary path, which works because the arguments hold "-y".
    run_with_software_retry(encoder, [&](H264Encoder chosen) {
        run_ffmpeg_with_progress(export_args(plan, chosen), expected, progress, work.path(), job.stop);
    });
    job.progress(1);
    // Reached only when no attempt's error got through; until then the output folder holds no file
    // under the final name from this job.
    return {persist_unique_name(std::move(temp), output_dir, stem, "mp4")};
}

JobEngine recorder_job_engine()
{
    // The middle callback ignores the options, so every recording gets the default JobPlan.
    return job_engine<ExportOptions>(
        parse_export_options, [](const ExportOptions&) { return JobPlan{}; }, run_export_job);
}

} // namespace ruvo
