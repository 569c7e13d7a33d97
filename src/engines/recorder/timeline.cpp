/*
 * Turns a video into the data of a timeline strip: its length and size, a row of small JPEG
 * pictures as data URLs, and sound peaks from 0 to 1. build_timeline probes the file first and
 * refuses it before making pictures if it has no video or no known length. One FFmpeg run then
 * writes the pictures to a work folder, and a second, only for a file with sound, returns raw
 * samples as its output. A failed picture run ends the whole call, while a failed sound run only
 * flattens the peaks.
 */
#include "engines/recorder/timeline.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "core/error.h"
#include "core/media_info.h"
#include "engines/programs/ffmpeg.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/program_runner.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "text/base64.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// In seconds; keeps a duration of zero from dividing by zero in the fps filter.
constexpr double kShortestSpan = 0.1;
// The magnitude of the lowest 16-bit sample, -32768, so that the loudest possible peak is exactly
// 1.
constexpr double kFullScale = 32768;
constexpr std::string_view kSampleRate = "2000";

std::string fixed_six(double value)
{
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // makes 317 characters, so the conversion cannot run out of room.
    char buffer[512];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6).ptr;
    return std::string(buffer, end);
}

std::vector<std::string> with_guard(std::vector<std::string> args, const std::vector<std::string>& guard)
{
    // FFmpeg applies input options to the "-i" that follows them, so the guard has to stand before
    // it.
    const auto input = std::find(args.begin(), args.end(), "-i");
    args.insert(input, guard.begin(), guard.end());
    return args;
}

std::vector<std::string> read_thumbnails(const fs::path& folder)
{
    std::vector<std::string> urls;
    // FFmpeg numbers image files from 1, so the first is t001.jpg; the name must match the pattern
    // in timeline_thumbnails.
    for (int n = 1; n <= kTimelineThumbnails; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "t%03d.jpg", n);
        try {
            urls.push_back("data:image/jpeg;base64," + base64_encode(read_text_file(folder / name)));
        } catch (const EngineError&) {
            // FFmpeg made fewer frames than asked: the strip is shorter.
        }
    }
    return urls;
}

// The sound mixed to one channel at 2000 samples a second. A failed decode counts as
// silence: the strip of pictures is still worth showing.
std::vector<float> sound_peaks(const fs::path& path, const std::vector<std::string>& guard, std::stop_token stop)
{
    std::string samples;
    try {
        samples = run_program("ffmpeg",
                              with_guard({"-hide_banner", "-nostdin", "-v", "error", "-i", path_arg(path), "-vn", "-ac",
                                          "1", "-ar", std::string(kSampleRate), "-f", "s16le", "-"},
                                         guard),
                              stop);
    } catch (const EngineError& error) {
        // A cancel has to end the whole build; after any other EngineError the samples stay empty
        // and audio_peaks returns all zeros.
        if (error.kind() == EngineError::Kind::Cancelled) throw;
    }
    return audio_peaks(samples);
}

// A 32-bit value as the 64-bit number its shortest decimal reads as, so that 0.3f is
// written 0.3 and not 0.30000001192092896.
double shortest_of(float value)
{
    // The float overload picks the fewest digits that read back as the same float; widening to
    // double first would bring in the extra digits.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::strtod(std::string(buffer, end).c_str(), nullptr);
}

} // namespace

std::vector<std::string> timeline_thumbnails(const fs::path& video, double duration, const fs::path& folder)
{
    // The rate spreads the pictures over the whole length: a 20 second video gets
    // kTimelineThumbnails / 20 frames a second. The frame limit caps what rounding might add, and
    // -2 keeps the proportions with an even height.
    return {"-hide_banner",
            "-nostdin",
            "-v",
            "error",
            "-i",
            path_arg(video),
            "-vf",
            "fps=" + fixed_six(kTimelineThumbnails / std::max(duration, kShortestSpan)) + ",scale=160:-2",
            "-frames:v",
            std::to_string(kTimelineThumbnails),
            "-q:v",
            "5",
            (folder / "t%03d.jpg").string()};
}

std::vector<float> audio_peaks(std::string_view samples)
{
    // Two bytes make a sample, and an odd last byte is ignored: 5 bytes hold 2 samples.
    const std::size_t n = samples.size() / 2;
    std::vector<float> peaks(kTimelinePeaks, 0.0F);
    if (n == 0) return peaks;
    const auto magnitude = [&samples](std::size_t i) {
        const auto low = static_cast<unsigned char>(samples[2 * i]);
        const auto high = static_cast<unsigned char>(samples[2 * i + 1]);
        // Put together low byte first, as s16le is laid out, whatever the host's byte order: 00 80
        // becomes -32768. The widening to int below lets its magnitude, 32768, be held.
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
        return std::abs(static_cast<int>(sample));
    };
    for (std::size_t i = 0; i < kTimelinePeaks; ++i) {
        const std::size_t start = i * n / kTimelinePeaks;
        // With fewer samples than peaks a span could be empty, so it is stretched to one sample
        // and neighbouring peaks repeat it: at n = kTimelinePeaks / 2, peaks 0 and 1 both read
        // sample 0.
        const std::size_t end = std::min(std::max((i + 1) * n / kTimelinePeaks, start + 1), n);
        int loudest = 0;
        for (std::size_t s = start; s < end; ++s)
            loudest = std::max(loudest, magnitude(s));
        peaks[i] = static_cast<float>(loudest / kFullScale);
    }
    return peaks;
}

Timeline build_timeline(const fs::path& path, const AdmitFileFn& admit, std::stop_token stop)
{
    ensure_file(path);
    const MediaInfo probe = video_probe(path, stop);
    if (!probe.video) throw EngineError::unsupported("this file has no video");
    refuse_oversized_picture(probe);
    if (!probe.duration) throw EngineError::unsupported("the length of this video is unknown");
    // Reached only once the probe has accepted the file; an empty function skips the step.
    if (admit) {
        try {
            admit(path);
        } catch (const std::exception&) {
            // The page then cannot play the file, but the timeline is still drawn.
        }
    }

    Timeline timeline{*probe.duration, probe.video->width, probe.video->height, probe.audio.has_value(), {}, {}};
    const std::vector<std::string> guard = media_input_guard_args();
    const WorkDir work;
    run_program("ffmpeg", with_guard(timeline_thumbnails(path, timeline.duration, work.path()), guard), stop);
    timeline.thumbnails = read_thumbnails(work.path());
    if (timeline.has_audio) timeline.peaks = sound_peaks(path, guard, stop);
    return timeline;
}

nlohmann::ordered_json timeline_json(const Timeline& timeline)
{
    nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
    for (const float peak : timeline.peaks)
        peaks.push_back(shortest_of(peak));
    return {{"duration", timeline.duration},  {"width", timeline.width},           {"height", timeline.height},
            {"hasAudio", timeline.has_audio}, {"thumbnails", timeline.thumbnails}, {"peaks", std::move(peaks)}};
}

} // namespace ruvo
