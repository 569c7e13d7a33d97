#include "engines/capture/capture_engine.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "core/error.h"
#include "engines/capture/monitor_grab.h"
#include "engines/capture/region_crop.h"
#include "engines/capture/screen_text.h"
#include "engines/capture/screenshot_file.h"
#include "engines/capture/scroll_capture.h"
#include "picture/convert.h"
#include "picture/decode/load_picture.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

constexpr std::uint32_t kMaxDelaySeconds = 30;
constexpr std::uint32_t kMinRecordingSide = 16;

void remove_work_dir(const ActiveCapture& capture)
{
    std::error_code ignored;
    if (capture.work_dir) std::filesystem::remove_all(capture.work_dir->path(), ignored);
}

// Modes whose work runs while the main window stays away: the text is read under the
// overlays that show the reading, a scrolling capture turns a page the window could
// cover, and a recording runs without the window in it.
bool keeps_main_away(CaptureMode mode)
{
    return mode == CaptureMode::Text || mode == CaptureMode::Scroll || mode == CaptureMode::Record ||
           mode == CaptureMode::Gif;
}

// Recording captures come with the recorder.
bool mode_built(CaptureMode mode)
{
    return mode != CaptureMode::Record && mode != CaptureMode::Gif;
}

EngineError mode_not_built(CaptureMode mode)
{
    return EngineError::message("the " + std::string(capture_mode_name(mode)) +
                                " capture is not available in this build yet");
}

// Ends the start flow's claim on the capture slot, however the flow ends.
class StartingClaim
{
  public:
    StartingClaim(std::mutex& mutex, bool& starting) : mutex_(mutex), starting_(starting) {}
    ~StartingClaim()
    {
        const std::lock_guard lock(mutex_);
        starting_ = false;
    }
    StartingClaim(const StartingClaim&) = delete;
    StartingClaim& operator=(const StartingClaim&) = delete;

  private:
    std::mutex& mutex_;
    bool& starting_;
};

const CaptureShot* find_shot(const ActiveCapture& capture, std::uint32_t index)
{
    const auto found =
        std::ranges::find_if(capture.shots, [index](const CaptureShot& shot) { return shot.index == index; });
    return found == capture.shots.end() ? nullptr : &*found;
}

std::string error_text(const std::exception& error)
{
    return error.what();
}

} // namespace

std::string text_recognition_not_built(const Picture&)
{
    throw EngineError::message("screen text recognition is not available in this build yet");
}

CaptureEngine::CaptureEngine(CaptureSetup setup) : setup_(std::move(setup))
{
    if (!setup_.recognize_text) setup_.recognize_text = text_recognition_not_built;
}

void CaptureEngine::start(CaptureMode mode, bool from_main_window)
{
    const bool records = mode == CaptureMode::Record || mode == CaptureMode::Gif;
    if (!mode_built(mode) && !(records && setup_.start_recording)) throw mode_not_built(mode);
    {
        // A second start while one is open or still starting is ignored: it would
        // freeze the screens again and open overlays under the same labels.
        const std::lock_guard lock(current_mutex_);
        if (current_ || starting_ || scroll_stop_ || reading_) return;
        starting_ = true;
    }
    const StartingClaim claim(current_mutex_, starting_);
    if (records && setup_.stop_recording && setup_.stop_recording()) return;
    ActiveCapture capture = open_capture(mode, from_main_window);
    const std::lock_guard lock(current_mutex_);
    current_ = std::move(capture);
}

ActiveCapture CaptureEngine::open_capture(CaptureMode mode, bool from_main_window)
{
    CaptureDesktop& desktop = *setup_.desktop;
    const CaptureChoices choices = setup_.choices();
    const std::uint32_t countdown = (mode == CaptureMode::Image || mode == CaptureMode::Text)
                                        ? std::min(choices.delay_seconds, kMaxDelaySeconds)
                                        : 0;
    bool main_hidden = false;
    if (from_main_window && desktop.main_window_visible()) {
        desktop.hide_main_window();
        std::this_thread::sleep_for(setup_.hide_wait);
        main_hidden = true;
    }
    // A failed start brings back the main window it hid: the user is not left without one.
    try {
        if (countdown > 0) {
            desktop.emit("capture://countdown", countdown);
            std::this_thread::sleep_for(std::chrono::seconds(countdown));
        }
        desktop.close_preview();
        ActiveCapture capture = run_blocking([&] {
            const auto screen = setup_.open_screen();
            return grab_monitors(*screen, main_hidden, mode);
        });
        try {
            for (const CaptureShot& shot : capture.shots) {
                desktop.allow_file(shot.image);
                desktop.open_overlay(shot);
            }
        } catch (...) {
            desktop.close_overlays();
            remove_work_dir(capture);
            throw;
        }
        return capture;
    } catch (...) {
        if (main_hidden) desktop.show_main_window();
        throw;
    }
}

nlohmann::ordered_json CaptureEngine::info(std::uint32_t index)
{
    const std::lock_guard lock(current_mutex_);
    if (!current_) throw EngineError::message("no capture in progress");
    const CaptureShot* shot = find_shot(*current_, index);
    if (shot == nullptr) throw EngineError::message("unknown screen");
    return capture_info_json(current_->mode, *shot);
}

void CaptureEngine::cancel()
{
    stop_scroll();
    setup_.desktop->close_overlays();
    std::optional<ActiveCapture> capture;
    {
        const std::lock_guard lock(current_mutex_);
        capture.swap(current_);
    }
    if (!capture) return;
    if (capture->main_hidden) setup_.desktop->show_main_window();
    remove_work_dir(*capture);
}

void CaptureEngine::finish(std::uint32_t index, const Rect& rect)
{
    std::optional<ActiveCapture> capture;
    bool reading = false;
    {
        const std::lock_guard lock(current_mutex_);
        capture.swap(current_);
        // The text mode's overlays stay over the frozen picture while its text is read:
        // they show the reading, and no other capture starts under their labels
        // meanwhile; a second answer from them leaves them be.
        if (capture && capture->mode == CaptureMode::Text) reading_ = true;
        reading = reading_;
    }
    if (!reading) setup_.desktop->close_overlays();
    if (!capture) return;
    bool main_away = capture->main_hidden;
    if (main_away && !keeps_main_away(capture->mode)) {
        setup_.desktop->show_main_window();
        main_away = false;
    }
    // This call owns the capture now: its frozen pictures go whatever happens below,
    // and the windows it kept back come back when the work is done (a recording's main
    // window with the recording's end).
    struct EndOfFinish {
        CaptureEngine& engine;
        const ActiveCapture& capture;
        const bool& main_away;
        ~EndOfFinish()
        {
            engine.end_reading();
            if (main_away) engine.setup_.desktop->show_main_window();
            remove_work_dir(capture);
        }
    } end_of_finish{*this, *capture, main_away};
    const CaptureShot* shot = find_shot(*capture, index);
    if (shot == nullptr) throw EngineError::message("unknown screen");
    switch (capture->mode) {
    case CaptureMode::Image:
        return finish_image(*shot, rect);
    case CaptureMode::Text:
        return finish_text(*shot, rect);
    case CaptureMode::Color:
        return finish_color(*shot, rect);
    case CaptureMode::Pick:
        return finish_pick(*shot, rect);
    case CaptureMode::Scroll:
        return finish_scroll(*shot, rect);
    case CaptureMode::Record:
    case CaptureMode::Gif:
        if (!setup_.start_recording) throw mode_not_built(capture->mode);
        finish_recording(*shot, rect, capture->mode == CaptureMode::Gif, main_away);
        // The recording bar brings the main window back when the recording ends.
        main_away = false;
        return;
    }
}

void CaptureEngine::end_reading()
{
    {
        const std::lock_guard lock(current_mutex_);
        if (!reading_) return;
        reading_ = false;
    }
    setup_.desktop->close_overlays();
}

void CaptureEngine::finish_image(const CaptureShot& shot, const Rect& rect)
{
    show_saved_picture(run_blocking([&] { return crop_region(shot.image, rect); }));
}

// Saves the picture into the screenshot folder, copies it and shows it in the card.
void CaptureEngine::show_saved_picture(const Picture& picture)
{
    const std::filesystem::path folder = setup_.choices().screenshot_dir;
    std::filesystem::path saved;
    try {
        saved = run_blocking([&] { return save_screenshot(picture, folder); });
    } catch (const EngineError& error) {
        return update_preview(PreviewError{error_text(error)});
    }
    // The picture is saved either way; a clipboard that refuses it is not worth a card.
    try {
        setup_.desktop->copy_image(picture);
    } catch (const EngineError&) {
    }
    setup_.desktop->allow_file(saved);
    update_preview(PreviewImage{saved.string(), picture.width, picture.height});
}

void CaptureEngine::finish_text(const CaptureShot& shot, const Rect& rect)
{
    const Picture area = run_blocking([&] { return crop_region(shot.image, rect); });
    std::string text;
    std::optional<std::string> failure;
    try {
        text = run_blocking([&] { return setup_.recognize_text(area); });
    } catch (const EngineError& error) {
        failure = error_text(error);
    }
    // The overlays showed the reading; the card shows what was read.
    end_reading();
    if (failure) return update_preview(PreviewError{*failure});
    if (text.empty()) return update_preview(PreviewError{std::string(kNoTextFound)});
    try {
        setup_.desktop->copy_text(text);
    } catch (const EngineError& error) {
        return update_preview(PreviewError{"could not copy the text: " + error_text(error)});
    }
    update_preview(PreviewText{text});
}

void CaptureEngine::finish_color(const CaptureShot& shot, const Rect& rect)
{
    std::string hex;
    try {
        hex = pick_color(shot.image, static_cast<std::uint32_t>(std::max(rect.x, 0)),
                         static_cast<std::uint32_t>(std::max(rect.y, 0)));
    } catch (const EngineError& error) {
        return update_preview(PreviewError{error_text(error)});
    }
    try {
        setup_.desktop->copy_text(hex);
    } catch (const EngineError& error) {
        return update_preview(PreviewError{"could not copy the text: " + error_text(error)});
    }
    update_preview(PreviewColor{hex});
}

void CaptureEngine::finish_pick(const CaptureShot& shot, const Rect& rect)
{
    const auto area = clip_selection(rect, shot.width, shot.height);
    if (!area) throw EngineError::invalid_options("the selected area is empty");
    // Desktop coordinates: the recorder's region is chosen across monitors.
    const std::int64_t x = std::int64_t{area->left} + shot.x;
    const std::int64_t y = std::int64_t{area->top} + shot.y;
    setup_.desktop->emit_to("main", "capture://picked",
                            {{"x", static_cast<std::int32_t>(x)},
                             {"y", static_cast<std::int32_t>(y)},
                             {"width", area->width},
                             {"height", area->height}});
}

// The overlays are closed by now, so its failures go to the card; a cancelled scroll
// keeps nothing and shows nothing.
void CaptureEngine::finish_scroll(const CaptureShot& shot, const Rect& rect)
{
    const auto area = clip_selection(rect, shot.width, shot.height);
    if (!area) throw EngineError::invalid_options("the selected area is empty");
    if (!setup_.open_pointer) throw EngineError::message("this desktop cannot scroll for a capture");
    const std::stop_token stop = begin_scroll();
    struct EndAtExit {
        CaptureEngine& engine;
        ~EndAtExit() { engine.end_scroll(); }
    } end_at_exit{*this};
    // The overlays took Escape with them: while the page scrolls, the desktop's is ours.
    const auto escape = setup_.watch_escape ? setup_.watch_escape([this] { stop_scroll(); }) : nullptr;
    // The overlays get the time the main window gets to leave the screen: the first
    // grab is the top of the stitched picture.
    std::this_thread::sleep_for(setup_.hide_wait);
    Picture stitched;
    try {
        stitched = run_blocking([&] {
            const auto screen = setup_.open_screen();
            const auto pointer = setup_.open_pointer();
            return scroll_and_stitch(ScrollDrive{*screen, *pointer, setup_.scroll_settle, stop}, shot.index, *area);
        });
    } catch (const EngineError& error) {
        if (error.kind() == EngineError::Kind::Cancelled) return;
        return update_preview(PreviewError{error_text(error)});
    }
    show_saved_picture(stitched);
}

std::stop_token CaptureEngine::begin_scroll()
{
    const std::lock_guard lock(current_mutex_);
    scroll_stop_.emplace();
    return scroll_stop_->get_token();
}

void CaptureEngine::end_scroll()
{
    const std::lock_guard lock(current_mutex_);
    scroll_stop_.reset();
}

void CaptureEngine::stop_scroll()
{
    const std::lock_guard lock(current_mutex_);
    if (scroll_stop_) scroll_stop_->request_stop();
}

void CaptureEngine::finish_recording(const CaptureShot& shot, const Rect& rect, bool gif, bool main_hidden)
{
    const auto area = clip_selection(rect, shot.width, shot.height);
    if (!area) throw EngineError::invalid_options("the selected area is empty");
    // A smaller area is widened from its top-left corner: FFmpeg's encoders need a few
    // pixels each way, and it may reach past the monitor's edge.
    const Rect desktop_area{static_cast<std::int32_t>(std::int64_t{area->left} + shot.x),
                            static_cast<std::int32_t>(std::int64_t{area->top} + shot.y),
                            std::max(area->width, kMinRecordingSide), std::max(area->height, kMinRecordingSide)};
    setup_.start_recording(desktop_area, gif);
    setup_.desktop->open_recording_bar(shot, desktop_area, main_hidden);
}

void CaptureEngine::update_preview(const PreviewInfo& info)
{
    {
        const std::lock_guard lock(preview_mutex_);
        last_preview_ = info;
    }
    setup_.desktop->show_preview(preview_info_json(info));
}

std::optional<PreviewInfo> CaptureEngine::last_preview()
{
    const std::lock_guard lock(preview_mutex_);
    return last_preview_;
}

} // namespace ruvo
