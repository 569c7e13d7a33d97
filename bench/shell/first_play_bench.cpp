// The recording editor's first play of a long recording in the real window: from the
// click on play to the first moving picture, and the longest time the picture stood
// still while it played to its end. Beside it, FFmpeg's own player (ffplay) on the same
// file, from its launch to its clock's first movement.
//
// Needs a display and a sound server: run under `xvfb-run -a` (make bench does); the
// bench starts a private PulseAudio itself. RUVO_FIRST_PLAY_TO_END=0 stops each play
// after a few seconds instead of at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "shell/program_shell.h"
#include "shell/shell_support.h"
#include "shell/suite_page.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;
using namespace ruvo;
using namespace ruvo::testing;

namespace
{

constexpr int kClipSeconds = 62;

// A 62-second 720p recording of about 100 MB.
const fs::path& long_recording()
{
    static ScratchDir folder;
    static const fs::path clip = make_long_recording(folder.path() / "Recording 1.mp4", kClipSeconds, 13);
    return clip;
}

bool plays_to_end()
{
    const char* value = std::getenv("RUVO_FIRST_PLAY_TO_END");
    return value == nullptr || std::string(value) != "0";
}

// Plays the editor's video as its play button does and watches it: when its position
// first moves, and the longest time it stood still while not paused.
const char* const kPlayAndWatch = R"(
    const video = document.querySelector('[data-testid=editor-video]');
    const started = performance.now();
    const watch = {firstMoveMs: null, longestStallMs: 0, at: 0, error: null};
    window.__playback = watch;
    const everyFrame = () => {
        if (video.currentTime > 0) watch.firstMoveMs = performance.now() - started;
        else requestAnimationFrame(everyFrame);
    };
    requestAnimationFrame(everyFrame);
    let last = video.currentTime, lastChange = performance.now();
    setInterval(() => {
        const now = performance.now();
        watch.at = video.currentTime;
        if (video.currentTime !== last) { last = video.currentTime; lastChange = now; }
        else if (!video.paused && !video.ended) watch.longestStallMs = Math.max(watch.longestStallMs, now - lastChange);
    }, 100);
    video.play().catch((e) => { watch.error = String(e); });
    return true;)";

// Each round opens the recording in the editor of a freshly started program and plays
// it as soon as the player shows it, which is the earliest a user can click.
void BM_EditorFirstPlay(benchmark::State& state)
{
    PrivateSoundServer sound;
    const fs::path& clip = long_recording();
    const double until = plays_to_end() ? kClipSeconds - 1 : 4;
    double longest_stall = 0, slowest = 0;
    int reached = 0;
    for (auto _ : state) {
        ProgramShell program{RUVO_PROGRAMS_DIR, suite_page_assets()};
        program.shell->asset_scope().allow_file(clip);
        open_main_with_intent(*program.shell, *program.states.pending_intent, Intent{"/recorder", clip});
        WebKitWebView* main = program.main_view();
        if (!spin_until([&] {
                return run_in_page(main, R"(const v = document.querySelector('[data-testid=editor-video]');
                    return !!v && v.readyState >= HTMLMediaElement.HAVE_METADATA;)") == true;
            })) {
            state.SkipWithError("the editor did not show the recording");
            return;
        }
        run_in_page(main, kPlayAndWatch);
        nlohmann::json watch;
        spin_until(
            [&] {
                watch = run_in_page(main, "return window.__playback;");
                if (!watch.value("error", nlohmann::json()).is_null()) return true;
                if (!watch["firstMoveMs"].is_null() && watch.value("at", 0.0) >= until) return true;
                spin_for(std::chrono::milliseconds(200));
                return false;
            },
            testing::kEventLimit + std::chrono::seconds(kClipSeconds));
        if (watch["firstMoveMs"].is_null()) {
            state.SkipWithError(("the picture never moved: " + watch.dump()).c_str());
            return;
        }
        const double first_move = watch["firstMoveMs"].get<double>();
        state.SetIterationTime(first_move / 1000);
        slowest = std::max(slowest, first_move);
        longest_stall = std::max(longest_stall, watch.value("longestStallMs", 0.0));
        reached += watch.value("at", 0.0) >= until ? 1 : 0;
    }
    state.counters["slowest_first_move_ms"] = slowest;
    state.counters["longest_stall_ms"] = longest_stall;
    state.counters["played_through"] = reached;
}
BENCHMARK(BM_EditorFirstPlay)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// ffplay's clock line (-stats) past zero is its first moving picture.
void BM_FfplayFirstPlay(benchmark::State& state)
{
    PrivateSoundServer sound;
    const fs::path& clip = long_recording();
    for (auto _ : state) {
        const std::string command =
            "ffplay -hide_banner -autoexit -t 4 -x 640 -y 360 -stats '" + clip.string() + "' 2>&1 < /dev/null";
        const auto started = std::chrono::steady_clock::now();
        FILE* out = popen(command.c_str(), "r");
        double first_move = -1;
        // -stats prints the clock first on each line, separated by carriage returns.
        std::string line;
        for (int c; (c = std::fgetc(out)) != EOF;) {
            if (c != '\r' && c != '\n') {
                line += static_cast<char>(c);
                continue;
            }
            double clock = 0;
            if (first_move < 0 && std::sscanf(line.c_str(), " %lf", &clock) == 1 && clock > 0)
                first_move = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            line.clear();
        }
        pclose(out);
        if (first_move < 0) {
            state.SkipWithError("ffplay's clock never moved");
            return;
        }
        state.SetIterationTime(first_move);
    }
}
BENCHMARK(BM_FfplayFirstPlay)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
