/*
 * Describes each capture window as a WindowEntry, has the Shell create it under its label, then
 * places it in physical pixels by that label. Windows start hidden, so placing comes before
 * showing; the overlays are left hidden here, with the desktop's input held for them until they
 * show or are closed. The preview card and the recording bar work out their own place from the
 * monitor and its scale. The last two functions hand text and pictures to the desktop's clipboard
 * through GTK.
 */
#include "shell/capture_windows.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/error.h"
#include "shell/overlay_input_hold.h"

namespace ruvo
{
namespace
{

// Logical pixels: physical() multiplies them by the scale before a window is placed.
constexpr int kPreviewWidth = 340;
constexpr int kPreviewHeight = 250;
constexpr int kPreviewMargin = 16;
constexpr int kRecordingBarWidth = 300;
constexpr int kRecordingBarHeight = 52;
constexpr int kRecordingBarMargin = 12;

// The frameless, fixed, top-most, taskbar-less window every capture window is.
WindowEntry capture_window(const std::string& label)
{
    WindowEntry entry = new_app_window(label);
    entry.title = "Ruvo capture";
    // Hidden at first, so that the window can be moved to its place before it appears.
    entry.visible = false;
    entry.decorations = false;
    entry.resizable = false;
    entry.always_on_top = true;
    entry.skip_taskbar = true;
    return entry;
}

// The CLIPBOARD selection, the one explicit copy and paste use. GTK owns the returned object, so
// callers must not release it.
GtkClipboard* clipboard()
{
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) throw EngineError::message("no display");
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// A logical length in physical pixels, cut toward zero (not-a-number as 0).
int physical(int logical, double scale)
{
    const double value = logical * scale;
    // Converting not-a-number or a value beyond int's range is undefined in C++, so both are dealt
    // with before the cast. 250 at a scale of 1.25 is 312.5 and gives 312.
    if (std::isnan(value)) return 0;
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

WindowEntry new_app_window(const std::string& label)
{
    WindowEntry entry;
    entry.label = label;
    entry.page = "index.html";
    return entry;
}

WindowEntry overlay_window(std::uint32_t index)
{
    // Index 0 gives "overlay-0"; close_overlay_windows finds the overlays again by this prefix
    // alone.
    return capture_window(kOverlayPrefix + std::to_string(index));
}

WindowEntry preview_window()
{
    WindowEntry entry = capture_window(kPreviewLabel);
    entry.width = kPreviewWidth;
    entry.height = kPreviewHeight;
    entry.focus = false;
    return entry;
}

void open_overlay_window(Shell& shell, std::uint32_t index, int x, int y, int width, int height)
{
    WindowEntry entry = overlay_window(index);
    // Built at the monitor's size: GTK keeps a window that cannot be resized at the
    // size it was built with.
    entry.width = width;
    entry.height = height;
    std::string error;
    // A failed build throws before the input hold is taken, so nothing stays held for a window
    // that does not exist.
    if (!shell.create_window(entry, &error)) throw EngineError::message(error);
    shell.place_window(entry.label, x, y, width, height);
    hold_input_for_overlay(shell, entry.label, {x, y, width, height});
}

void close_overlay_windows(Shell& shell)
{
    // The hold ends first, whether or not an overlay is still found below.
    end_overlay_input_hold();
    const std::size_t prefix = std::strlen(kOverlayPrefix);
    for (const std::string& label : shell.window_labels()) {
        // The label must be longer than the prefix: "overlay-0" is closed, a bare "overlay-" is
        // not.
        if (label.size() > prefix && label.starts_with(kOverlayPrefix)) shell.close_window(label);
    }
}

void open_preview_window(Shell& shell)
{
    const WindowEntry entry = preview_window();
    if (!shell.create_window(entry)) return;
    auto* window = static_cast<GtkWidget*>(shell.gtk_window(entry.label));
    GdkDisplay* display = gtk_widget_get_display(window);
    // GDK may name no primary monitor; then the placing is skipped and the card is still shown.
    if (GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr) {
        // GDK reports the work area in logical pixels; the card's place is reckoned in
        // physical ones.
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        const double scale = gdk_monitor_get_scale_factor(monitor);
        // Right edge of the work area less the card and its margin. A logical area of 1920 x 1040
        // at (0, 0) with scale 2 gives x = 3840 - (680 + 32) = 3128 and y = 2080 - (500 + 32) =
        // 1548.
        const int x = physical(area.x, scale) + physical(area.width, scale) -
                      (physical(kPreviewWidth, scale) + physical(kPreviewMargin, scale));
        const int y = physical(area.y, scale) + physical(area.height, scale) -
                      (physical(kPreviewHeight, scale) + physical(kPreviewMargin, scale));
        shell.place_window(entry.label, x, y, physical(kPreviewWidth, scale), physical(kPreviewHeight, scale));
    }
    shell.show_window(entry.label);
}

ScreenBox recording_bar_box(const ScreenBox& monitor, const ScreenBox& recorded, double scale)
{
    const int width = physical(kRecordingBarWidth, scale);
    const int height = physical(kRecordingBarHeight, scale);
    const int margin = physical(kRecordingBarMargin, scale);
    // Positions are summed in 64 bits, so adding offsets to a coordinate near int's limits does
    // not overflow.
    const std::int64_t tops[] = {std::int64_t{monitor.y} + margin,
                                 std::int64_t{monitor.y} + monitor.height - margin - height};
    const std::int64_t lefts[] = {std::int64_t{monitor.x} + (monitor.width - width) / 2,
                                  std::int64_t{recorded.x} + recorded.width + margin,
                                  std::int64_t{recorded.x} - margin - width};
    const auto fits = [&](std::int64_t x, std::int64_t y) {
        const bool on_monitor = x >= monitor.x && y >= monitor.y &&
                                x + width <= std::int64_t{monitor.x} + monitor.width &&
                                y + height <= std::int64_t{monitor.y} + monitor.height;
        // Edges that merely touch do not count as overlapping.
        const bool over_recording = x < std::int64_t{recorded.x} + recorded.width && recorded.x < x + width &&
                                    y < std::int64_t{recorded.y} + recorded.height && recorded.y < y + height;
        return on_monitor && !over_recording;
    };
    // All three places along the top are tried before the bottom. On a 1920 x 1080 monitor at
    // scale 1 with its left 1000 pixels recorded at full height, the centred x = 810 overlaps, and
    // the next, 1000 + 12 = 1012, fits: the bar goes to (1012, 12).
    for (const std::int64_t y : tops) {
        for (const std::int64_t x : lefts) {
            if (fits(x, y)) return {static_cast<int>(x), static_cast<int>(y), width, height};
        }
    }
    // Reached, for instance, when the whole monitor is recorded: the centred places overlap and
    // those beside the recording lie off the monitor.
    return {static_cast<int>(lefts[0]), static_cast<int>(tops[0]), width, height};
}

void open_recording_bar(Shell& shell, const ScreenBox& monitor, const ScreenBox& recorded)
{
    WindowEntry entry = capture_window(kRecordingBarLabel);
    entry.title = "Ruvo recording";
    entry.width = kRecordingBarWidth;
    entry.height = kRecordingBarHeight;
    entry.focus = false;
    // Held at its size by size hints: GTK gives a window that cannot be resized its
    // page's natural size, 200 pixels high, which would cover what is recorded.
    entry.resizable = true;
    std::string error;
    if (!shell.create_window(entry, &error)) throw EngineError::message(error);
    auto* window = static_cast<GtkWidget*>(shell.gtk_window(entry.label));
    GdkGeometry size{};
    // Equal minimum and maximum leave the window no other size. The hints are in logical pixels,
    // unlike the box given to place_window.
    size.min_width = size.max_width = kRecordingBarWidth;
    size.min_height = size.max_height = kRecordingBarHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &size,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    // The scale is read from the built window, so the box can only be reckoned after
    // create_window.
    const ScreenBox bar = recording_bar_box(monitor, recorded, gtk_widget_get_scale_factor(window));
    shell.place_window(entry.label, bar.x, bar.y, bar.width, bar.height);
    shell.show_window(entry.label);
}

void copy_text_to_clipboard(const std::string& text)
{
    GtkClipboard* board = clipboard();
    // GTK copies the text, so the caller's string need not outlive the call.
    gtk_clipboard_set_text(board, text.c_str(), static_cast<gint>(text.size()));
}

void copy_image_to_clipboard(const std::uint8_t* rgba, int width, int height, int stride)
{
    GtkClipboard* board = clipboard();
    // Copies stride * height bytes, so the buffer must hold the last row at full stride and may be
    // freed after the call. The product is taken in gsize to keep it from overflowing int.
    GBytes* bytes = g_bytes_new(rgba, static_cast<gsize>(stride) * static_cast<gsize>(height));
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, width, height, stride);
    // The pixbuf holds its own reference to the bytes; releasing ours before the check also covers
    // the failure path.
    g_bytes_unref(bytes);
    if (pixbuf == nullptr) throw EngineError::message("the picture cannot be put on the clipboard");
    gtk_clipboard_set_image(board, pixbuf);
    g_object_unref(pixbuf);
}

} // namespace ruvo
