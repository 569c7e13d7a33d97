// What a player paints, read off the screen: a 720p recording at 30 pictures a second
// whose every frame carries its number in a row of black and white squares, played in
// the recording editor of a fresh program, in a bare WebKitGTK page (from a file address
// and from the program's own media server) and in ffplay, while a second X connection
// reads the squares off the root window about 60 times a second. Reports, per player,
// the pictures shown a second, the delay from the play to the first new picture and the
// longest time one picture stood.
//
// Needs a display and a sound server: run under tests/shell/xvfb-wrapper.sh; the bench
// starts a private PulseAudio itself. RUVO_PAINTED_SECONDS sets how long each play is
// watched (8 s unless set). The picture's size on the screen is reported with each player
// (picture_width, picture_height), and each play's figures are printed as it ends.
// RUVO_PAINTED_SOUND=none makes the clip without sound, RUVO_PAINTED_PAUSE_MS sets how long
// the player stands ready before the play, RUVO_PAINTED_PULSE plays into another sound
// server, and RUVO_PAINTED_BEFORE runs a script on the ready video first.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/asset_scope.h"
#include "shell/media_server.h"
#include "shell/program_shell.h"
#include "shell/shell_support.h"
#include "shell/suite_page.h"
#include "support/media_tools.h"
#include "support/private_sound_server.h"
#include "support/scratch_dir.h"
#include "text/percent.h"

namespace fs = std::filesystem;
using namespace ruvo;
using namespace ruvo::testing;
using Clock = std::chrono::steady_clock;

namespace
{

constexpr int kClipSeconds = 30;
constexpr int kBits = 10;    // frame numbers up to 1,023: 34 s at 30 a second
constexpr int kSquare = 64;  // source pixels
constexpr int kWidth = 1280; // source size
constexpr int kHeight = 720;

double watched_seconds()
{
    const char* value = std::getenv("RUVO_PAINTED_SECONDS");
    return value != nullptr ? std::atof(value) : 8.0;
}

// The long recording's picture (noise over a test pattern, 13 Mb/s) with the frame
// number in squares along the top: square i white when bit i is set.
const fs::path& numbered_clip()
{
    static ScratchDir folder;
    static const fs::path clip = [] {
        const fs::path path = folder.path() / "Recording 1.mp4";
        std::string filter = "testsrc2=s=1280x720:r=30:d=" + std::to_string(kClipSeconds) +
                             ",noise=alls=12:allf=t,drawbox=x=0:y=0:w=" + std::to_string(kSquare * kBits) +
                             ":h=" + std::to_string(kSquare) + ":color=black:t=fill";
        for (int bit = 0; bit < kBits; ++bit)
            filter += ",drawbox=x=" + std::to_string(bit * kSquare) + ":y=0:w=" + std::to_string(kSquare) +
                      ":h=" + std::to_string(kSquare) + ":color=white:t=fill:enable='gt(bitand(n," +
                      std::to_string(1 << bit) + "),0)'";
        // RUVO_PAINTED_SOUND=none makes the clip without its sound track.
        const char* sound = std::getenv("RUVO_PAINTED_SOUND");
        const bool silent = sound != nullptr && std::string(sound) == "none";
        std::vector<std::string> arguments{"-f", "lavfi", "-i", filter};
        if (!silent)
            arguments.insert(arguments.end(), {"-f", "lavfi", "-i",
                                               "sine=f=440:r=48000:d=" + std::to_string(kClipSeconds), "-c:a", "aac"});
        arguments.insert(arguments.end(),
                         {"-c:v", "libx264", "-preset", "ultrafast", "-b:v", "13M", "-maxrate", "13M", "-bufsize",
                          "26M", "-pix_fmt", "yuv420p", "-movflags", "+faststart", path.string()});
        ffmpeg(arguments);
        return path;
    }();
    return clip;
}

// The sound server the players play into: a private PulseAudio with a null sink, or the
// server RUVO_PAINTED_PULSE names ("unix:/run/…/pulse/native"), a PipeWire say.
class SoundServer
{
  public:
    SoundServer()
    {
        if (const char* server = std::getenv("RUVO_PAINTED_PULSE"))
            setenv("PULSE_SERVER", server, 1);
        else
            private_.emplace();
    }

  private:
    std::optional<PrivateSoundServer> private_;
};

// Where the picture lies on the screen, in root window pixels.
struct ScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Reads the frame number off the screen about 60 times a second on an X connection of
// its own, until stopped.
class ScreenReader
{
  public:
    explicit ScreenReader(ScreenRect picture) : picture_(picture)
    {
        thread_ = std::thread([this] { read(); });
    }
    ~ScreenReader() { stop(); }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    struct Sample {
        Clock::time_point at;
        int number; // -1: not a number (the picture not there yet)
    };
    std::vector<Sample> samples()
    {
        std::lock_guard lock(mutex_);
        return samples_;
    }

  private:
    void read()
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        const Window root = DefaultRootWindow(display);
        const double scale = picture_.width / kWidth;
        const int row_y = static_cast<int>(picture_.y + scale * kSquare / 2);
        const int left = static_cast<int>(picture_.x);
        const int width = std::max(1, static_cast<int>(scale * kSquare * kBits));
        while (running_) {
            const auto at = Clock::now();
            XImage* image = XGetImage(display, root, left, row_y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
            int number = -1;
            if (image != nullptr) {
                number = 0;
                for (int bit = 0; bit < kBits && number >= 0; ++bit) {
                    const int x = static_cast<int>(scale * (bit * kSquare + kSquare / 2));
                    const unsigned long pixel = XGetPixel(image, std::min(x, width - 1), 0);
                    const int r = static_cast<int>((pixel >> 16) & 0xff), g = static_cast<int>((pixel >> 8) & 0xff),
                              b = static_cast<int>(pixel & 0xff);
                    const int light = (r + g + b) / 3;
                    // Squares are black or white; grey or colour is something else.
                    if (std::max({r, g, b}) - std::min({r, g, b}) > 60 || (light > 70 && light < 185))
                        number = -1;
                    else if (light >= 185)
                        number |= 1 << bit;
                }
                XDestroyImage(image);
            }
            {
                std::lock_guard lock(mutex_);
                samples_.push_back({at, number});
            }
            std::this_thread::sleep_until(at + std::chrono::microseconds(16667));
        }
        XCloseDisplay(display);
    }

    ScreenRect picture_;
    std::atomic<bool> running_ = true;
    std::mutex mutex_;
    std::vector<Sample> samples_;
    std::thread thread_;
};

struct PlayFigures {
    double first_change_ms = -1;
    double pictures_per_second = 0;
    double longest_freeze_ms = 0;
    int distinct = 0;
    int last = -1; // the highest frame number shown
    ScreenRect picture;
};

// From the play on: the first new number, then every change until the watch ends.
PlayFigures figures_of(const std::vector<ScreenReader::Sample>& samples, Clock::time_point play)
{
    PlayFigures figures;
    int shown = -2;
    Clock::time_point first{}, last_change{};
    std::vector<int> seen;
    int changes = 0;
    for (const auto& sample : samples) {
        if (sample.number < 0) continue;
        if (sample.at < play) {
            shown = sample.number;
            continue;
        }
        if (sample.number == shown) continue;
        shown = sample.number;
        seen.push_back(sample.number);
        if (figures.first_change_ms < 0) {
            first = last_change = sample.at;
            figures.first_change_ms = std::chrono::duration<double, std::milli>(sample.at - play).count();
            continue;
        }
        ++changes;
        figures.longest_freeze_ms = std::max(
            figures.longest_freeze_ms, std::chrono::duration<double, std::milli>(sample.at - last_change).count());
        last_change = sample.at;
    }
    if (figures.first_change_ms >= 0 && !samples.empty()) {
        const auto end = samples.back().at;
        figures.longest_freeze_ms =
            std::max(figures.longest_freeze_ms, std::chrono::duration<double, std::milli>(end - last_change).count());
        const double span = std::chrono::duration<double>(end - first).count();
        if (span > 0) figures.pictures_per_second = changes / span;
    }
    std::sort(seen.begin(), seen.end());
    figures.distinct = static_cast<int>(std::unique(seen.begin(), seen.end()) - seen.begin());
    if (!seen.empty()) figures.last = seen.back();
    return figures;
}

void report(benchmark::State& state, const std::vector<PlayFigures>& plays)
{
    double slowest_first = 0, longest_freeze = 0, fps_sum = 0, fps_low = 1e9;
    for (const auto& play : plays) {
        std::fprintf(stderr,
                     "play: first new picture %.0f ms, %.1f pictures a second, longest freeze %.0f ms, last frame %d\n",
                     play.first_change_ms, play.pictures_per_second, play.longest_freeze_ms, play.last);
        slowest_first = std::max(slowest_first, play.first_change_ms);
        longest_freeze = std::max(longest_freeze, play.longest_freeze_ms);
        fps_sum += play.pictures_per_second;
        fps_low = std::min(fps_low, play.pictures_per_second);
    }
    state.counters["pictures_per_s"] = plays.empty() ? 0 : fps_sum / static_cast<double>(plays.size());
    state.counters["lowest_pictures_per_s"] = plays.empty() ? 0 : fps_low;
    state.counters["slowest_first_change_ms"] = slowest_first;
    state.counters["longest_freeze_ms"] = longest_freeze;
    if (!plays.empty()) {
        state.counters["picture_width"] = plays.back().picture.width;
        state.counters["picture_height"] = plays.back().picture.height;
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

// RUVO_PAINTED_ACCELERATION=never, always or on-demand sets the views' hardware
// acceleration policy before the play, to compare WebKit's ways of painting; unset, the
// views keep what they were made with.
void set_acceleration(WebKitWebView* view)
{
    const char* value = std::getenv("RUVO_PAINTED_ACCELERATION");
    if (value == nullptr) return;
    const std::string policy = value;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(
        settings, policy == "never"    ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                  : policy == "always" ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                       : WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND);
}

// The picture's place inside a <video> box that shows it whole (object-fit: contain).
ScreenRect picture_in(WebKitWebView* view, const std::string& selector)
{
    const auto box = run_in_page(view, "const r = document.querySelector('" + selector +
                                           "').getBoundingClientRect(); return [r.x, r.y, r.width, r.height];");
    const double x = box[0], y = box[1], w = box[2], h = box[3];
    const double scale = std::min(w / kWidth, h / kHeight);
    const double shown_x = x + (w - kWidth * scale) / 2, shown_y = y + (h - kHeight * scale) / 2;
    const auto [left, top] = page_point_on_screen(view, 0, 0);
    return {left + shown_x, top + shown_y, kWidth * scale, kHeight * scale};
}

// Plays the video the selector names and watches the screen for the set time.
PlayFigures play_and_watch(WebKitWebView* view, const std::string& selector)
{
    // RUVO_PAINTED_BEFORE: a script run on the video (`v`) once it is ready, awaited.
    if (const char* before = std::getenv("RUVO_PAINTED_BEFORE"))
        run_in_page(view, "const v = document.querySelector('" + selector + "'); " + before + " return true;");
    // The picture's place once the player has laid it out.
    spin_for(std::chrono::milliseconds(500));
    const ScreenRect picture = picture_in(view, selector);
    ScreenReader reader(picture);
    // RUVO_PAINTED_PAUSE_MS: how long the player stands ready before the play (300 ms unless set).
    const char* pause = std::getenv("RUVO_PAINTED_PAUSE_MS");
    spin_for(std::chrono::milliseconds(pause != nullptr ? std::atoi(pause) : 300));
    const auto play = Clock::now();
    run_in_page(view, "document.querySelector('" + selector + "').play(); return true;");
    spin_for(std::chrono::milliseconds(static_cast<int>(watched_seconds() * 1000)));
    reader.stop();
    PlayFigures figures = figures_of(reader.samples(), play);
    figures.picture = picture;
    return figures;
}

void BM_EditorPainted(benchmark::State& state)
{
    const SoundServer sound;
    const fs::path& clip = numbered_clip();
    std::vector<PlayFigures> plays;
    for (auto _ : state) {
        ProgramShell program{RUVO_PROGRAMS_DIR, suite_page_assets()};
        program.shell->asset_scope().allow_file(clip);
        open_main_with_intent(*program.shell, *program.states.pending_intent, Intent{"/recorder", clip});
        WebKitWebView* main = program.main_view();
        set_acceleration(main);
        gtk_window_move(program.main_window(), 0, 0);
        if (!spin_until([&] {
                return run_in_page(main, R"(const v = document.querySelector('[data-testid=editor-video]');
                    return !!v && v.readyState >= HTMLMediaElement.HAVE_METADATA;)") == true;
            })) {
            state.SkipWithError("the editor did not show the recording");
            return;
        }
        plays.push_back(play_and_watch(main, "[data-testid=editor-video]"));
        state.SetIterationTime(plays.back().first_change_ms / 1000);
    }
    report(state, plays);
}
BENCHMARK(BM_EditorPainted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A window holding nothing but a WebKitGTK view of a page with the video, as large as
// the picture is shown at in ffplay. RUVO_PAINTED_VIDEO=848x477 gives the video another
// size (the editor's, say) and RUVO_PAINTED_ATTRIBUTES adds attributes to it: "controls"
// shows WebKit's own controls on it, as the editor does.
void bare_page(benchmark::State& state, bool from_media_server)
{
    gtk_init(nullptr, nullptr);
    const SoundServer sound;
    const fs::path& clip = numbered_clip();
    AssetScope scope;
    scope.allow_file(clip);
    auto media = MediaServer::start(scope);
    const std::string address =
        from_media_server ? media->base_url() + percent_encode(clip.string()) : "file://" + clip.string();
    std::vector<PlayFigures> plays;
    for (auto _ : state) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // RUVO_PAINTED_WINDOW=1280x800 gives the bare page's window another size.
        int window_width = 640, window_height = 360;
        if (const char* size = std::getenv("RUVO_PAINTED_WINDOW"))
            std::sscanf(size, "%dx%d", &window_width, &window_height);
        gtk_window_set_default_size(GTK_WINDOW(window), window_width, window_height);
        gtk_window_move(GTK_WINDOW(window), 0, 0);
        GtkWidget* view = webkit_web_view_new();
        set_acceleration(WEBKIT_WEB_VIEW(view));
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        int video_width = 640, video_height = 360;
        if (const char* size = std::getenv("RUVO_PAINTED_VIDEO"))
            std::sscanf(size, "%dx%d", &video_width, &video_height);
        // Attributes named first win over the page's own (preload=auto over preload=metadata).
        const char* attributes = std::getenv("RUVO_PAINTED_ATTRIBUTES");
        const std::string page = "<html><body style='margin:0;background:#000'><video id=v " +
                                 std::string(attributes != nullptr ? attributes : "") +
                                 " preload=metadata style='width:" + std::to_string(video_width) +
                                 "px;height:" + std::to_string(video_height) + "px;display:block' src='" + address +
                                 "'></video></body></html>";
        webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), "file:///");
        if (!spin_until([&] {
                return run_in_page(WEBKIT_WEB_VIEW(view),
                                   "const v = document.getElementById('v'); return !!v && v.readyState >= 1;") == true;
            })) {
            state.SkipWithError("the page did not load the video");
            gtk_widget_destroy(window);
            return;
        }
        plays.push_back(play_and_watch(WEBKIT_WEB_VIEW(view), "#v"));
        state.SetIterationTime(plays.back().first_change_ms / 1000);
        gtk_widget_destroy(window);
        spin_for(std::chrono::milliseconds(300));
    }
    report(state, plays);
}

void BM_BarePageFromFile(benchmark::State& state)
{
    bare_page(state, false);
}
BENCHMARK(BM_BarePageFromFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_BarePageFromMediaServer(benchmark::State& state)
{
    bare_page(state, true);
}
BENCHMARK(BM_BarePageFromMediaServer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ffplay at the screen's corner at 640x360, watched from its launch.
void BM_FfplayPainted(benchmark::State& state)
{
    const SoundServer sound;
    const fs::path& clip = numbered_clip();
    std::vector<PlayFigures> plays;
    const int seconds = static_cast<int>(watched_seconds());
    for (auto _ : state) {
        ScreenReader reader({0, 0, 640, 360});
        spin_for(std::chrono::milliseconds(300));
        const auto play = Clock::now();
        const std::string command = "ffplay -hide_banner -loglevel quiet -autoexit -noborder -left 0 -top 0 -x 640 "
                                    "-y 360 -t " +
                                    std::to_string(seconds) + " '" + clip.string() + "' < /dev/null";
        std::system(command.c_str());
        reader.stop();
        plays.push_back(figures_of(reader.samples(), play));
        state.SetIterationTime(std::max(0.0, plays.back().first_change_ms) / 1000);
    }
    report(state, plays);
}
BENCHMARK(BM_FfplayPainted)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
