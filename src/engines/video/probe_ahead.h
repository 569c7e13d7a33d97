#pragma once
// FFprobe run beside FFmpeg's start. Both programs spend most of a short job starting (each
// loads a few hundred shared libraries), so where FFmpeg's command can be guessed before
// the probe answers, FFmpeg starts with the guess and its run is kept only when the
// probe's answer gives the very same command.

#include <exception>
#include <filesystem>
#include <future>
#include <optional>
#include <stop_token>

#include "core/media_info.h"

namespace ruvo
{

// The length FFmpeg's progress is measured against until the probe has told the real one:
// far beyond any file, so that its fractions are its position in seconds over this.
inline constexpr double kLengthBeforeProbe = 1e6;

// FFprobe's report on a file (video_probe), read on a thread of its own from its start;
// known at once when the file's report is remembered.
class ProbeAhead
{
  public:
    ProbeAhead(const std::filesystem::path& input, std::stop_token stop);
    ProbeAhead(const ProbeAhead&) = delete;
    ProbeAhead& operator=(const ProbeAhead&) = delete;

    // The report once FFprobe has given it; nothing while it runs or when it failed.
    const std::optional<MediaInfo>& so_far();
    // The report, waited for; FFprobe's failure thrown.
    const MediaInfo& get();

  private:
    void take(bool wait);

    std::future<MediaInfo> probing_;
    std::optional<MediaInfo> info_;
    std::exception_ptr failure_;
};

} // namespace ruvo
