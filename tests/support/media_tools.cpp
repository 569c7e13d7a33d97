/*
 * Builds command lines for ffmpeg and ffprobe and runs them through one checked helper. The clip
 * makers draw on FFmpeg's generated sources, so they need no input files, and return the path they
 * were given. The measuring functions turn ffprobe's CSV text into numbers.
 */
#include "support/media_tools.h"

#include <algorithm>
#include <sstream>

#include "support/tools.h"

namespace ruvo::testing
{

std::string ffmpeg(std::vector<std::string> args)
{
    // These go in front of the caller's arguments, where FFmpeg reads them as global options; -y
    // lets a repeated call overwrite its output.
    args.insert(args.begin(), {"-hide_banner", "-nostdin", "-v", "error", "-y"});
    return checked_tool("ffmpeg", std::move(args));
}

std::string probe_entries(const std::filesystem::path& file, const std::string& entries, const std::string& streams)
{
    std::vector<std::string> args{"-v", "error"};
    if (!streams.empty()) args.insert(args.end(), {"-select_streams", streams});
    args.insert(args.end(), {"-show_entries", entries, "-of", "csv=p=0", file.string()});
    std::string text = checked_tool("ffprobe", args);
    // Only the end is trimmed: "1.000000" and a line feed becomes "1.000000", while line breaks
    // between several entries stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
        text.pop_back();
    return text;
}

double seconds_of(const std::filesystem::path& file, const std::string& streams)
{
    // stod reads just the first number, so with several matching streams the first one counts; it
    // throws when ffprobe prints "N/A".
    return std::stod(probe_entries(file, streams.empty() ? "format=duration" : "stream=duration", streams));
}

double played_seconds(const std::filesystem::path& file, const std::string& streams)
{
    std::istringstream packets(
        checked_tool("ffprobe", {"-v", "error", "-select_streams", streams, "-show_entries",
                                 "packet=pts_time,duration_time", "-of", "csv=p=0", file.string()}));
    double end = 0;
    std::string line;
    while (std::getline(packets, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.starts_with("N/A") || line.substr(comma + 1).starts_with("N/A"))
            continue;
        // Packets come in decoding order, so with B-frames the last one read need not end last,
        // hence the maximum. A line "1.960000,0.040000" ends at 2.0; without usable packets the
        // result stays 0.
        end = std::max(end, std::stod(line.substr(0, comma)) + std::stod(line.substr(comma + 1)));
    }
    return end;
}

std::filesystem::path frame_at(const std::filesystem::path& video, double seconds, const std::filesystem::path& png)
{
    // Placed before -i, -ss seeks in the input instead of decoding and discarding everything up to
    // that time.
    ffmpeg({"-ss", std::to_string(seconds), "-i", video.string(), "-frames:v", "1", png.string()});
    return png;
}

std::filesystem::path make_short_clip(const std::filesystem::path& path)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v", "libx264",
            "-preset", "ultrafast", "-c:a", "aac", "-shortest", path.string()});
    return path;
}

std::filesystem::path make_picture_clip(const std::filesystem::path& path, int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // At 25 frames per second, 0.04 seconds is exactly one frame.
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=" + size + ":r=25:d=0.04", "-f", "lavfi", "-i", "sine=d=0.04",
            "-frames:v", "1", "-c:v", "mjpeg", "-c:a", "pcm_s16le", path.string()});
    return path;
}

std::filesystem::path make_long_recording(const std::filesystem::path& path, int seconds, int megabits_per_second)
{
    const std::string length = std::to_string(seconds);
    const std::string bitrate = std::to_string(megabits_per_second) + "M";
    // Twice the rate, so 8 megabits per second gets a "16M" buffer, two seconds' worth at the
    // maximum rate.
    const std::string buffer = std::to_string(2 * megabits_per_second) + "M";
    ffmpeg({"-f",         "lavfi",   "-i",        "testsrc2=s=1280x720:r=30:d=" + length + ",noise=alls=12:allf=t",
            "-f",         "lavfi",   "-i",        "sine=f=440:r=48000:d=" + length,
            "-c:v",       "libx264", "-preset",   "ultrafast",
            "-b:v",       bitrate,   "-maxrate",  bitrate,
            "-bufsize",   buffer,    "-pix_fmt",  "yuv420p",
            "-c:a",       "aac",     "-movflags", "+faststart",
            path.string()});
    return path;
}

} // namespace ruvo::testing
