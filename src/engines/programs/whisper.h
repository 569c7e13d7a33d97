#pragma once
// whisper, the speech-to-text program: a 16 kHz mono WAV file in, SubRip subtitles out.
// Its progress and its complaints come on standard error.

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// The thread count for a machine with that many logical processors: all of them up to
// 8, and 4 when the count is unknown (0).
unsigned whisper_threads_for(unsigned processors);

// "-m" model "-f" wav "-osrt" "-of" out_base "-l" language "-t" threads "-pp" "-ml" "60"
// "-sow", and "-tr" last when translating into English. whisper writes out_base + ".srt".
std::vector<std::string> whisper_args(const std::filesystem::path& model, const std::filesystem::path& wav,
                                      const std::filesystem::path& out_base, const std::string& language,
                                      bool translate, unsigned threads);

// The fraction a "progress =" line of whisper's error output reports (" 40%" is 0.4,
// kept within 0 to 1), or nothing when the line holds no readable progress.
std::optional<float> whisper_progress_of_line(std::string_view line);

// Runs whisper with the arguments, reporting each progress line's fraction. A non-zero
// exit throws "whisper failed: " and its last error lines that are not progress; a
// missing program throws the engine-missing error; a stop kills whisper and throws
// Cancelled. There is no time limit.
void run_whisper(const std::vector<std::string>& args, const std::function<void(float)>& progress,
                 std::stop_token stop);

} // namespace ruvo
