/*
 * Turns an output format into its row of a constant table, which holds among other things its
 * muxer and file extension. The lookup is a linear search by enumerator, so the order of the rows
 * is free.
 */
#include "engines/video/video_formats.h"

#include <algorithm>
#include <array>

namespace ruvo
{
namespace
{

constexpr std::array<VideoFormatRow, 12> kFormats{{
    {VideoFormat::Mp4, "mp4", "mp4", true, true},
    {VideoFormat::Mkv, "matroska", "mkv", true, false},
    {VideoFormat::Mov, "mov", "mov", true, true},
    {VideoFormat::Webm, "webm", "webm", false, false},
    {VideoFormat::Avi, "avi", "avi", false, false},
    {VideoFormat::Gif, "gif", "gif", false, false},
    {VideoFormat::Mp3, "mp3", "mp3", false, false},
    {VideoFormat::M4a, "ipod", "m4a", false, false},
    {VideoFormat::Wav, "wav", "wav", false, false},
    {VideoFormat::Flac, "flac", "flac", false, false},
    {VideoFormat::Ogg, "ogg", "ogg", false, false},
    {VideoFormat::Opus, "opus", "opus", false, false},
}};

} // namespace

const VideoFormatRow& video_format_row(VideoFormat format)
{
    // The result is dereferenced without a test for end(), so each enumerator must keep a row
    // above.
    return *std::find_if(kFormats.begin(), kFormats.end(),
                         [format](const VideoFormatRow& row) { return row.format == format; });
}

} // namespace ruvo
