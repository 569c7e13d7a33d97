#include "engines/video/compress_job.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/h264_choice.h"
#include "engines/video/compress_plan.h"
#include "engines/video/encoder_args.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

constexpr int kTargetPasses = 3;
// A pass between this share of the target and the target itself is good enough.
constexpr double kGoodEnoughShare = 0.9;
// A correction never more than doubles the bitrate: a pass that came out far too small
// (a still picture the encoder could not spend the bits on) would otherwise ask the next
// pass for many times the rate and overshoot by as much.
constexpr double kMaxCorrection = 2;

// Where each target pass reports within the job's progress: the first pass takes the
// most, as it usually is the only one.
struct ProgressWindow {
    double offset;
    double scale;
};
constexpr ProgressWindow kPassWindows[kTargetPasses]{{0, 0.6}, {0.6, 0.2}, {0.8, 0.2}};

struct Source {
    fs::path path;
    MediaInfo probe;
    std::string stem;
};

// One pass of FFmpeg over the whole source into `output`.
void run_pass(const Source& source, const fs::path& output, const CompressPlan& plan, H264Encoder encoder,
              bool allow_skipped_frames, const std::function<void(float)>& progress, JobContext& job)
{
    const FfmpegArgs guard = media_input_guard_args();
    run_ffmpeg_with_progress(compress_pass_args(source.path, output, plan, encoder, allow_skipped_frames, guard),
                             source.probe.duration, progress, std::nullopt, job.stop);
}

std::uint64_t size_of(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) throw EngineError::io(error);
    return size;
}

// The video bitrate that should bring a pass of `size` bytes to just under the target:
// the whole rate scaled by how far the pass was off, less the sound.
std::uint32_t corrected_video_kbps(const CompressPlan& plan, double target_bytes, std::uint64_t size)
{
    const double factor = std::min(kMaxCorrection, target_bytes * kCompressStreamShare / double(size));
    const double video = std::trunc((double(plan.video_kbps) + plan.audio_kbps) * factor) - plan.audio_kbps;
    return static_cast<std::uint32_t>(std::clamp(video, double(kMinTargetVideoKbps), 4294967295.0 / 2));
}

// At a quality level: one pass, and when a hardware H.264 encoder fails, one more with
// the software encoder.
TempFile compress_at_quality(const Source& source, const CompressPlan& plan, JobContext& job)
{
    TempFile temp = new_temp_output(job.job.output_dir);
    const H264Encoder encoder = h264_encoder_for(plan.codec == VideoCodec::H264, job.settings.hardware_encoding);
    const auto progress = [&job](float fraction) { job.progress(fraction); };
    run_with_software_retry(
        encoder, [&](H264Encoder chosen) { run_pass(source, temp.path(), plan, chosen, false, progress, job); });
    return temp;
}

// To a size: up to three passes with the software encoder, each from the source, until
// one lands between 90 % of the target and the target. The largest pass that fits is
// kept; its file is set aside while the next pass writes another.
TempFile compress_to_size(const Source& source, CompressPlan plan, double mb, JobContext& job)
{
    const double target_bytes = mb * 1e6;
    std::optional<TempFile> pass_output;
    std::optional<TempFile> best;
    std::uint64_t best_size = 0;
    for (int pass = 0; pass < kTargetPasses; ++pass) {
        if (!pass_output) pass_output.emplace(new_temp_output(job.job.output_dir));
        const ProgressWindow window = kPassWindows[pass];
        const auto progress = [&job, window](float fraction) { job.progress(fraction * window.scale + window.offset); };
        const bool last = pass + 1 == kTargetPasses;
        run_pass(source, pass_output->path(), plan, H264Encoder::Software, last, progress, job);

        const std::uint64_t size = size_of(pass_output->path());
        if (double(size) <= target_bytes && (!best || size > best_size)) {
            best.reset();
            best.emplace(std::move(*pass_output));
            pass_output.reset();
            best_size = size;
        }
        if (best && double(best_size) >= kGoodEnoughShare * target_bytes) break;
        if (!last) plan.video_kbps = corrected_video_kbps(plan, target_bytes, size);
    }
    if (!best)
        throw EngineError::message("the video did not fit in " + megabytes_text(mb) +
                                   " MB after three tries; choose a larger size or a lower resolution");
    return std::move(*best);
}

// A compressor never hands back a larger file: a source the options would not make
// smaller becomes the output as it is, in its own format.
JobOutputs keep_source(const Source& source, const std::string& stem, JobContext& job)
{
    TempFile copy = new_temp_output(job.job.output_dir);
    copy_onto(source.path, copy.path());
    std::string ext = source.path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    job.progress(1);
    return {persist_unique_name(std::move(copy), job.job.output_dir, stem, ext)};
}

} // namespace

JobOutputs run_compress_job(const CompressOptions& options, JobContext& job)
{
    if (job.job.inputs.empty()) throw EngineError::message("no input");
    Source source{job.job.inputs.front(), {}, {}};
    source.probe = video_probe(source.path, job.stop);
    const CompressPlan plan = plan_compression(source.probe, options);
    source.stem = output_stem(source.path);

    const std::string stem = source.stem + " (compressed)";
    if (plan.keeps_source) return keep_source(source, stem, job);
    TempFile output = std::holds_alternative<CompressToSize>(options.mode)
                          ? compress_to_size(source, plan, std::get<CompressToSize>(options.mode).mb, job)
                          : compress_at_quality(source, plan, job);
    if (size_of(output.path()) >= size_of(source.path)) return keep_source(source, stem, job);
    job.progress(1);
    return {persist_unique_name(std::move(output), job.job.output_dir, stem, "mp4")};
}

JobEngine compress_job_engine()
{
    return job_engine<CompressOptions>(
        parse_compress_options, [](const CompressOptions&) { return JobPlan{}; }, run_compress_job);
}

} // namespace ruvo
