/*
 * Freezes the desktop into a work folder: the windows are listed once, then each monitor in turn
 * is grabbed, encoded as PNG and stored with the windows that overlap it. The monitors are grabbed
 * one after another, so their pictures are not from the same instant. The unfinished ActiveCapture
 * owns the folder, so an exception from any step also drops the pictures already written.
 */
#include "engines/capture/monitor_grab.h"

#include <fstream>
#include <string_view>
#include <system_error>

#include "core/error.h"
#include "engines/capture/capture_step.h"
#include "fs/outputs.h"
#include "picture/encode/png.h"
#include "picture/rgba_view.h"

namespace ruvo
{
namespace
{

// A file only this capture reads, in its own work folder.
void write_work_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Stream errors stick, so this one test covers a failed open, write or close. It has to follow
    // close(), which may be what flushes the last bytes.
    if (!out) throw EngineError::io_text("could not write " + path.string());
}

CaptureShot freeze_monitor(Screen& screen, const Monitor& monitor, const std::vector<DesktopWindow>& windows,
                           const std::filesystem::path& work_dir)
{
    return capture_step([&] {
        const ScreenPixels pixels = screen.grab_monitor(monitor);
        CaptureShot shot;
        shot.index = monitor.index;
        shot.x = monitor.x;
        shot.y = monitor.y;
        // The size comes from the grabbed pixels, not from the monitor record, so it matches the
        // PNG.
        shot.width = pixels.width;
        shot.height = pixels.height;
        shot.image = work_dir / ("monitor" + std::to_string(monitor.index) + ".png");
        shot.windows = windows_over(windows, monitor.rect());
        // The view only points into `pixels`, which must live until the encoding is done.
        const RgbaView view{pixels.rgba.data(), pixels.width, pixels.height, pixels.stride};
        const std::string png = encode_png(view);
        write_work_file(shot.image, png);
        return shot;
    });
}

} // namespace

std::vector<CapturedWindow> windows_over(const std::vector<DesktopWindow>& windows, const ScreenRect& monitor)
{
    std::vector<CapturedWindow> over;
    for (const DesktopWindow& window : windows) {
        if (!intersect(ScreenRect{window.x, window.y, window.width, window.height}, monitor)) continue;
        // Only the corner is shifted; the size is not clipped. A window at x = 1900, 200 wide,
        // gets x = -20 on a monitor that starts at 1920.
        over.push_back(
            CapturedWindow{window.title, window.x - monitor.x, window.y - monitor.y, window.width, window.height});
    }
    return over;
}

ActiveCapture grab_monitors(Screen& screen, bool main_hidden, CaptureMode mode)
{
    ActiveCapture capture{{}, std::make_shared<WorkDir>(), main_hidden, mode};
    const std::filesystem::path& folder = capture.work_dir->path();
    const auto windows = capture_step([&] { return screen.windows(); });
    const auto monitors = capture_step([&] { return screen.monitors(); });
    for (const Monitor& monitor : monitors)
        capture.shots.push_back(freeze_monitor(screen, monitor, windows, folder));
    // Thrown outside capture_step, so this message carries no "screen capture failed" prefix.
    if (capture.shots.empty()) throw EngineError::message("no screen found to capture");
    return capture;
}

} // namespace ruvo
