/*
 * Carries out the screen capture's requests on the program's windows and clipboard. Window and
 * clipboard work goes through the shell's call_on_main, which returns once the work has run, so
 * the lambdas may capture the caller's locals by reference. Most window calls also pass through
 * quietly, which drops an EngineError, while opening an overlay and copying let it reach the
 * caller. The recording bar's opening and closing share a flag that decides whether the main
 * window comes back.
 */
#include "app/shell_capture_desktop.h"

#include <atomic>

#include "app/run.h"
#include "core/error.h"
#include "shell/capture_windows.h"
#include "shell/window_place.h"

namespace ruvo
{
namespace
{

class ShellCaptureDesktop final : public CaptureDesktop
{
  public:
    ShellCaptureDesktop(Shell& shell, std::shared_ptr<PendingIntent> pending)
        : shell_(shell), pending_(std::move(pending))
    {
    }

    bool main_window_visible() override
    {
        // Stays false when the shell call fails, so a window that cannot be queried counts as
        // hidden.
        bool visible = false;
        quietly([&] { visible = shell_.window_visible(kMainLabel); });
        return visible;
    }
    void hide_main_window() override
    {
        quietly([&] { hide_keeping_place(static_cast<GtkWidget*>(shell_.gtk_window(kMainLabel))); });
    }
    void show_main_window() override
    {
        quietly([&] { show_in_place(static_cast<GtkWidget*>(shell_.gtk_window(kMainLabel))); });
    }
    void open_main_with_intent(const std::string& route, const std::optional<std::string>& edit) override
    {
        Intent intent{route, edit ? std::optional<std::filesystem::path>(*edit) : std::nullopt};
        quietly([&] { ruvo::open_main_with_intent(shell_, *pending_, std::move(intent)); });
    }

    void open_overlay(const CaptureShot& shot) override
    {
        // Not wrapped in quietly: a capture whose overlay cannot open has to hear of it.
        shell_.call_on_main([&] {
            open_overlay_window(shell_, shot.index, shot.x, shot.y, static_cast<int>(shot.width),
                                static_cast<int>(shot.height));
        });
    }
    void close_overlays() override
    {
        quietly([&] { close_overlay_windows(shell_); });
    }

    void show_preview(const nlohmann::ordered_json& info) override
    {
        quietly([&] {
            // A new window is opened without an event, and its page can fetch the picture's
            // details with the preview_info command. An existing window gets the update before it
            // is shown.
            if (!shell_.has_window(kPreviewLabel)) return open_preview_window(shell_);
            shell_.emit_to(kPreviewLabel, "preview://update", nlohmann::json(info));
            shell_.show_window(kPreviewLabel);
        });
    }
    void close_preview() override
    {
        quietly([&] { shell_.close_window(kPreviewLabel); });
    }
    void open_recording_bar(const CaptureShot& shot, const Rect& area, bool main_hidden) override
    {
        // Set before the bar is opened, so closing still brings the main window back if opening
        // failed quietly.
        main_away_for_recording_ = main_hidden;
        quietly([&] {
            ruvo::open_recording_bar(shell_,
                                     {shot.x, shot.y, static_cast<int>(shot.width), static_cast<int>(shot.height)},
                                     {area.x, area.y, static_cast<int>(area.width), static_cast<int>(area.height)});
        });
    }
    void close_recording_bar() override
    {
        quietly([&] {
            if (shell_.has_window(kRecordingBarLabel)) shell_.close_window(kRecordingBarLabel);
        });
        // Reads and clears the flag in one step, so a second close does not show the main window
        // again. It also runs when closing the bar failed.
        if (main_away_for_recording_.exchange(false)) show_main_window();
    }

    // This call and the two emits go straight to the shell on the caller's thread, and their
    // exceptions are not caught here.
    void allow_file(const std::filesystem::path& path) override { shell_.asset_scope().allow_file(path); }
    void emit(std::string_view event, const nlohmann::ordered_json& payload) override
    {
        shell_.emit(std::string(event), nlohmann::json(payload));
    }
    void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) override
    {
        shell_.emit_to(std::string(label), std::string(event), nlohmann::json(payload));
    }

    void copy_text(const std::string& text) override
    {
        shell_.call_on_main([&] { copy_text_to_clipboard(text); });
    }
    void copy_image(const Picture& rgba) override
    {
        // A view into the caller's picture, valid in the lambda because call_on_main waits.
        // Samples are single bytes here, so row_samples is also the row length in bytes.
        const auto pixels = rgba.data<std::uint8_t>();
        shell_.call_on_main([&] {
            copy_image_to_clipboard(pixels.data(), static_cast<int>(rgba.width), static_cast<int>(rgba.height),
                                    static_cast<int>(rgba.row_samples()));
        });
    }

  private:
    // Window calls whose failure the capture does not report.
    template <typename Work> void quietly(Work work)
    {
        // Drops EngineError only; any other exception still reaches the caller.
        try {
            shell_.call_on_main(work);
        } catch (const EngineError&) {
        }
    }

    Shell& shell_;
    std::shared_ptr<PendingIntent> pending_;
    // The main window a capture hid stays away while the recording it started runs.
    std::atomic<bool> main_away_for_recording_ = false;
};

} // namespace

std::shared_ptr<CaptureDesktop> shell_capture_desktop(Shell& shell, std::shared_ptr<PendingIntent> pending)
{
    return std::make_shared<ShellCaptureDesktop>(shell, std::move(pending));
}

} // namespace ruvo
