// Local files reach the page only through the asset protocol, and only when allowed.

#include <gtest/gtest.h>

#include "shell/program_shell.h"
#include "shell/shell_support.h"
#include "shell/suite_page.h"
#include "support/media_tools.h"

namespace ruvo::testing
{
namespace
{

TEST(AssetProtocol, ServesAllowedFilesWithRangesAndRefusesTheRest)
{
    TestShell t;
    auto* view = t.open(test_window("main"));
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.push_back(static_cast<char>(i * 7));
    auto allowed = t.home.write("pictures/shot 1 ü.png", bytes);
    auto other = t.home.write("pictures/secret.txt", "not for the page");
    t.shell->asset_scope().allow_file(allowed);

    // A page of the program's origin without the policy header, so it may fetch the
    // asset origin directly and read statuses and headers.
    webkit_web_view_load_html(view, "<html><body>probe</body></html>", "ruvo://localhost/probe");
    ASSERT_TRUE(spin_until([&] {
        return run_in_page(view, "return location.pathname + ' ' + document.readyState;") == "/probe complete";
    }));
    auto get = [&](const std::filesystem::path& path, const std::string& range) {
        return run_in_page(
            view, "const url = window.__RUVO__.assetUrl(" + nlohmann::json(path.string()).dump() +
                      "); const headers = " + (range.empty() ? std::string("{}") : "{Range: '" + range + "'}") +
                      R"(; const r = await fetch(url, {headers});
            const body = new Uint8Array(await r.arrayBuffer());
            return [r.status, r.headers.get('content-range'), Array.from(body.slice(0, 4)), body.length];)");
    };
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };

    EXPECT_EQ(get(allowed, ""), nlohmann::json::array({200, nullptr, {byte(0), byte(1), byte(2), byte(3)}, 5000}));
    EXPECT_EQ(get(allowed, "bytes=100-199"),
              nlohmann::json::array({206, "bytes 100-199/5000", {byte(100), byte(101), byte(102), byte(103)}, 100}));
    EXPECT_EQ(
        get(allowed, "bytes=-4"),
        nlohmann::json::array({206, "bytes 4996-4999/5000", {byte(4996), byte(4997), byte(4998), byte(4999)}, 4}));
    auto large = t.home.write("large.bin", std::string((9u << 20) + 123, 'x'));
    t.shell->asset_scope().allow_file(large);
    EXPECT_EQ(get(large, ""), nlohmann::json::array({200, nullptr, {120, 120, 120, 120}, (9u << 20) + 123}));
    EXPECT_EQ(get(other, "")[0], 403);
    EXPECT_EQ(get(t.home / "pictures/missing.png", "")[0], 403);

    // A link to an allowed file resolves to it; the allowed file gone is 404.
    std::filesystem::create_symlink(allowed, t.home / "link.png");
    EXPECT_EQ(get(t.home / "link.png", "bytes=0-1")[0], 206);
    std::filesystem::remove(allowed);
    EXPECT_EQ(get(allowed, "")[0], 404);
}

// WebKit's video player opens no asset address itself: the recording editor of the real
// page plays a recording made by FFmpeg from the shell's loopback media server, by
// byte ranges rather than read whole into the page, and its player knows the
// recording's length and picture size and plays it.
TEST(AssetProtocol, TheRecordingEditorPlaysAnMp4Recording)
{
    ProgramShell program{RUVO_PROGRAMS_DIR, suite_page_assets()};
    const auto clip = make_short_clip(program.home / "Recording 1.mp4");
    program.shell->asset_scope().allow_file(clip);
    open_main_with_intent(*program.shell, *program.states.pending_intent, Intent{"/recorder", clip});

    WebKitWebView* main = program.main_view();
    const std::string video = "document.querySelector('[data-testid=editor-video]')";
    // The player has the first picture, or has given up.
    ASSERT_TRUE(spin_until([&] {
        return run_in_page(main,
                           "const v = " + video +
                               "; return !!v && (v.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA || !!v.error);") ==
               true;
    })) << run_in_page(main, "return document.querySelector('main')?.innerText;");
    const auto played = run_in_page(main, "const video = " + video + R"(; video.muted = true;
        const facts = {duration: Math.round(video.duration * 10) / 10, width: video.videoWidth, height: video.videoHeight,
                       loopback: video.currentSrc.startsWith('http://127.0.0.1:'),
                       media_address: video.currentSrc === window.__RUVO__.mediaUrl()" +
                                              nlohmann::json(clip.string()).dump() + R"()};
        return await new Promise((resolve) => {
            video.addEventListener('timeupdate', () => { if (video.currentTime > 0.2) resolve({...facts, played: true}); });
            video.addEventListener('error', () => resolve({...facts, error: video.error.code}));
            video.play().catch((e) => resolve({...facts, error: String(e)}));
        });)");
    EXPECT_EQ(played, nlohmann::json({{"duration", 1.0},
                                      {"width", 320},
                                      {"height", 240},
                                      {"loopback", true},
                                      {"media_address", true},
                                      {"played", true}}));
}

} // namespace
} // namespace ruvo::testing
