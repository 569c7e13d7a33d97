#include "engines/recorder/recording_join.h"

#include "engines/programs/program_runner.h"

namespace ruvo
{

std::string concat_line(const std::filesystem::path& path)
{
    std::string quoted;
    // Inside the quotes FFmpeg takes every character as it is but the quote itself. A
    // backslash is an ordinary file name character here and stays.
    for (const char c : path.native()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return "file '" + quoted + "'\n";
}

std::string concat_list(const std::vector<std::filesystem::path>& segments)
{
    std::string list;
    for (const auto& segment : segments)
        list += concat_line(segment);
    return list;
}

namespace
{

std::string join_sound_graph(std::size_t tracks)
{
    // A track's WAV header names its channels by position only: a one-channel microphone
    // reads as "front left", a layout the AAC encoder refuses. Every track is therefore
    // made stereo, whatever it was, before it is mixed and encoded.
    std::string graph;
    std::string mixed;
    for (std::size_t i = 1; i <= tracks; ++i) {
        const std::string label = tracks == 1 ? "[a]" : "[s" + std::to_string(i) + "]";
        graph += "[" + std::to_string(i) + ":a]aformat=channel_layouts=stereo" + label + ";";
        mixed += label;
    }
    if (tracks == 1) return graph.substr(0, graph.size() - 1);
    return graph + mixed + "amix=inputs=" + std::to_string(tracks) + ":duration=longest:normalize=0[a]";
}

} // namespace

std::vector<std::string> join_segments_args(const std::filesystem::path& concat_list_path,
                                            const std::vector<std::filesystem::path>& audio,
                                            const std::filesystem::path& output)
{
    std::vector<std::string> args{
        "-hide_banner", "-nostdin", "-y", "-f", "concat", "-safe", "0", "-i", path_arg(concat_list_path)};
    for (const auto& track : audio) {
        args.emplace_back("-i");
        args.push_back(path_arg(track));
    }
    args.insert(args.end(), {"-map", "0:v:0"});
    if (audio.empty()) {
        args.emplace_back("-an");
    } else {
        args.insert(args.end(), {"-filter_complex", join_sound_graph(audio.size()), "-map", "[a]"});
    }
    args.insert(args.end(), {"-c:v", "copy"});
    if (!audio.empty()) args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k", "-shortest"});
    args.insert(args.end(), {"-movflags", "+faststart", "-f", "mp4", path_arg(output)});
    return args;
}

std::vector<std::string> gif_args(const std::filesystem::path& video, const std::filesystem::path& output)
{
    return {"-hide_banner",
            "-nostdin",
            "-v",
            "error",
            "-y",
            "-i",
            path_arg(video),
            "-vf",
            "fps=12,scale='min(960,iw)':-2:flags=lanczos,split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]"
            "paletteuse=dither=bayer:bayer_scale=4",
            "-loop",
            "0",
            "-f",
            "gif",
            path_arg(output)};
}

} // namespace ruvo
