/*
 * Builds whisper's command line, reads its progress lines and runs it as a child process. Standard
 * error carries both progress and complaints, so one callback sorts each line as it arrives: a
 * readable progress line becomes a fraction for the caller, and other lines are kept for the
 * failure message.
 */
#include "engines/programs/whisper.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <thread>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

constexpr std::string_view kProgressMark = "progress =";
// The failure message takes the last four of these.
constexpr std::size_t kErrorLinesKept = 30;

} // namespace

unsigned whisper_threads_for(unsigned processors)
{
    if (processors == 0) return 4;
    return std::min(processors, 8u);
}

std::vector<std::string> whisper_args(const fs::path& model, const fs::path& wav, const fs::path& out_base,
                                      const std::string& language, bool translate, unsigned threads)
{
    // "-pp" turns on the progress lines that whisper_progress_of_line reads. "-ml" "60" caps a
    // subtitle at 60 characters, and "-sow" makes the split fall between words.
    std::vector<std::string> args{
        "-m", path_arg(model),         "-f",  path_arg(wav), "-osrt", "-of", path_arg(out_base), "-l", language,
        "-t", std::to_string(threads), "-pp", "-ml",         "60",    "-sow"};
    if (translate) args.emplace_back("-tr");
    return args;
}

std::optional<float> whisper_progress_of_line(std::string_view line)
{
    const std::size_t mark = line.find(kProgressMark);
    if (mark == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(mark + kProgressMark.size());
    // Two reports can share a line: of "progress = 40%progress = 45%" only " 40%" is left here.
    // Without a second mark, find returns npos and the whole rest stays.
    rest = rest.substr(0, rest.find(kProgressMark));
    rest = trim_space(rest);
    while (rest.ends_with('%'))
        rest.remove_suffix(1);
    rest = trim_space(rest);
    float value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what refuses text
    // such as "40 of 100".
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return std::clamp(value / 100.0F, 0.0F, 1.0F);
}

void run_whisper(const std::vector<std::string>& args, const std::function<void(float)>& progress, std::stop_token stop)
{
    std::deque<std::string> kept;
    ChildRunOptions options;
    options.stop = std::move(stop);
    options.stderr_lines_kept = 0;
    options.on_stdout = [](std::string_view) {}; // nothing of use comes there
    options.on_stderr_line = [&](std::string_view line) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (const std::optional<float> fraction = whisper_progress_of_line(line)) {
            progress(*fraction);
            return;
        }
        // Lines that are not UTF-8 are kept with U+FFFD in place of the bad bytes.
        kept.push_back(valid_utf8(line));
        // Dropping the oldest line bounds the memory of a long run and keeps the newest lines.
        if (kept.size() > kErrorLinesKept) kept.pop_front();
    };
    const ChildResult result = run_child(program_command("whisper", args), options);
    // Tested before the exit code, so that a stopped run is reported as cancelled and not as a
    // failure of whisper.
    if (result.end == ChildEnd::Stopped) throw EngineError::cancelled();
    if (result.exit_code != 0)
        throw program_failure("whisper", std::vector<std::string>(kept.begin(), kept.end()), args);
}

} // namespace ruvo
