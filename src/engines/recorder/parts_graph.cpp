/*
 * Writes the FFmpeg filter graph for the kept parts and works out how long the export should last.
 * Each part gets chains labelled with its index, and the closing concat takes those labels in list
 * order. Both functions rely on parse_export_options: an empty list would give "n=0", and a speed
 * of 0 would divide by zero.
 */
#include "engines/recorder/parts_graph.h"

#include <cmath>
#include <limits>

#include "engines/programs/ffmpeg_numbers.h"

namespace ruvo
{
namespace
{

// A speed this close to 1 changes nothing, so the sound gets no tempo filter.
bool changes_speed(double speed)
{
    return std::abs(speed - 1) > std::numeric_limits<double>::epsilon();
}

std::string video_chain(const Segment& part, std::size_t i)
{
    // Subtracting STARTPTS makes the part begin at 0 before its times are scaled. In a part from
    // 10 to 14 at speed 2, the frame at 12 moves to (12-10)/2 = 1 second.
    return "[0:v]trim=start=" + seconds_arg(part.start) + ":end=" + seconds_arg(part.end) + ",setpts=(PTS-STARTPTS)/" +
           frame_rate_text(part.speed) + "[v" + std::to_string(i) + "]";
}

std::string audio_chain(const Segment& part, std::size_t i)
{
    std::string chain =
        "[0:a]atrim=start=" + seconds_arg(part.start) + ":end=" + seconds_arg(part.end) + ",asetpts=PTS-STARTPTS";
    if (changes_speed(part.speed)) chain += ",atempo=" + frame_rate_text(part.speed);
    // A muted part keeps a silent stream of the same length, since concat expects sound from each
    // part once a=1.
    if (part.muted) chain += ",volume=0";
    return chain + "[a" + std::to_string(i) + "]";
}

} // namespace

std::string build_parts_graph(const std::vector<Segment>& parts, bool has_audio)
{
    std::string graph;
    std::string labels;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        graph += video_chain(parts[i], i) + ";";
        labels += "[v" + std::to_string(i) + "]";
        if (has_audio) {
            graph += audio_chain(parts[i], i) + ";";
            // concat reads its inputs part by part, so the labels must alternate:
            // [v0][a0][v1][a1].
            labels += "[a" + std::to_string(i) + "]";
        }
    }
    graph += labels + "concat=n=" + std::to_string(parts.size()) + ":v=1:a=" + (has_audio ? "1[vc][aout]" : "0[vc]");
    return graph + ";[vc]null[vout]";
}

double expected_export_seconds(const ExportOptions& options)
{
    // A part from 10 to 14 at speed 2 adds 2 seconds; a 3-second intro makes it 5.
    double seconds = 0;
    for (const Segment& part : options.segments)
        seconds += (part.end - part.start) / part.speed;
    if (options.intro) seconds += options.intro->seconds;
    if (options.outro) seconds += options.outro->seconds;
    return seconds;
}

} // namespace ruvo
