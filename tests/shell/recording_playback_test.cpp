// The recording editor plays a long recording from the click to its end without
// stalling, as the page's own video element sees it, with a sound server to play into.

#include <gtest/gtest.h>

#include <thread>

#include "shell/program_shell.h"
#include "shell/shell_support.h"
#include "shell/suite_page.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"

namespace ruvo::testing
{
namespace
{

// Longer than any pause a player makes while it plays on; shorter than the stalls seen,
// where the picture stood for tens of seconds while the control showed "playing".
constexpr double kStallSeconds = 10;
constexpr int kClipSeconds = 30;

// Tells the editor's video to play, as its play button does, and watches it: when its
// position first moves, whether it reached the end (the editor pauses there itself, which
// may come before the player's own end), the longest time its position stood still while
// it was not paused, and the player's events with the position and time they came at.
const char* const kPlayAndWatch = R"(
    const video = document.querySelector('[data-testid=editor-video]');
    const started = performance.now();
    const since = () => Math.round(performance.now() - started);
    const watch = {firstMoveMs: null, reachedEnd: false, longestStallMs: 0, error: null, events: []};
    window.__playback = watch;
    // The first move is looked for on every frame, and also on the player's events and
    // the stall clock: a page that paints no frame while the window is held still still
    // runs those.
    const moved = () => { if (watch.firstMoveMs === null && video.currentTime > 0) watch.firstMoveMs = since(); };
    for (const type of ['waiting', 'stalled', 'playing', 'timeupdate', 'pause', 'ended', 'error']) {
        video.addEventListener(type, (e) => {
            moved();
            if (e.type === 'timeupdate') return;
            watch.events.push([e.type, Math.round(video.currentTime * 1000) / 1000, since()]);
            if (video.currentTime >= video.duration - 0.1 && (video.paused || video.ended)) watch.reachedEnd = true;
            if (video.error) watch.error = video.error.code;
        });
    }
    const everyFrame = () => { moved(); if (watch.firstMoveMs === null) requestAnimationFrame(everyFrame); };
    requestAnimationFrame(everyFrame);
    let last = video.currentTime, lastChange = performance.now();
    setInterval(() => {
        moved();
        const now = performance.now();
        if (video.currentTime !== last) { last = video.currentTime; lastChange = now; }
        else if (!video.paused && !video.ended) watch.longestStallMs = Math.max(watch.longestStallMs, now - lastChange);
    }, 100);
    video.play().catch((e) => { watch.error = String(e); });
    return true;)";

// The window's main loop runs the pages' commands and drawing; under load it falls
// behind by seconds. Here it stands still for longer than the player holds ahead, from
// just after the play to past the recording's end, and the picture goes on regardless.
TEST(RecordingPlayback, ALongRecordingPlaysToItsEndWhileTheWindowIsBusy)
{
    PrivateSoundServer sound;
    ProgramShell program{RUVO_PROGRAMS_DIR, suite_page_assets()};
    // About 12 Mbit/s, 45 MB: the player reads it in several requests.
    const auto clip = make_long_recording(program.home / "Recording 1.mp4", kClipSeconds, 12);
    program.shell->asset_scope().allow_file(clip);
    open_main_with_intent(*program.shell, *program.states.pending_intent, Intent{"/recorder", clip});

    WebKitWebView* main = program.main_view();
    ASSERT_TRUE(spin_until([&] {
        return run_in_page(main, R"(const v = document.querySelector('[data-testid=editor-video]');
            return !!v && (v.readyState >= HTMLMediaElement.HAVE_METADATA || !!v.error);)") == true;
    })) << run_in_page(main, "return document.querySelector('main')?.innerText;");
    ASSERT_EQ(run_in_page(main, kPlayAndWatch), true);
    std::this_thread::sleep_for(std::chrono::seconds(kClipSeconds + 2));

    // Ends, fails, or stands still for longer than a stall; the recording's length is
    // added to the limit, since it plays in real time.
    nlohmann::json watch;
    const bool over = spin_until(
        [&] {
            watch = run_in_page(main, "return window.__playback;");
            if (watch.value("reachedEnd", false) || !watch.value("error", nlohmann::json()).is_null() ||
                watch.value("longestStallMs", 0.0) > kStallSeconds * 1000)
                return true;
            spin_for(std::chrono::milliseconds(500));
            return false;
        },
        testing::kEventLimit + std::chrono::seconds(kClipSeconds));
    EXPECT_TRUE(over) << watch.dump();
    EXPECT_TRUE(watch.value("reachedEnd", false)) << watch.dump();
    EXPECT_TRUE(watch.value("error", nlohmann::json()).is_null()) << watch.dump();
    EXPECT_LE(watch.value("longestStallMs", 0.0), kStallSeconds * 1000) << watch.dump();
    EXPECT_FALSE(watch.value("firstMoveMs", nlohmann::json()).is_null()) << watch.dump();
}

} // namespace
} // namespace ruvo::testing
