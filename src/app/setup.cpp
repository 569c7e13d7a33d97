#include "app/setup.h"

#include "core/error.h"
#include "engines/capture/capture_engine.h"
#include "engines/capture/screen_text.h"
#include "engines/docs/docs_job.h"
#include "engines/models/models.h"
#include "engines/pdf/tables.h"
#include "engines/pdf/to_office.h"
#include "engines/programs/h264_choice.h"
#include "engines/programs/h264_detect.h"
#include "engines/recorder/export_job.h"
#include "engines/recorder/recording_gif.h"
#include "engines/recorder/recording_session.h"
#include "engines/video/compress_job.h"
#include "engines/video/video_job.h"
#include "jobs/engine.h"
#include "platform/camera/video_devices.h"
#include "platform/x11/accelerator.h"
#include "platform/x11/pointer_input.h"
#include "platform/x11/screen.h"
#include "state/capture_settings.h"

namespace ruvo
{

PdfRoutes pdf_routes()
{
    return {pdf_to_document_outputs, [](const std::filesystem::path& pdf, const std::filesystem::path& output_dir,
                                        DocFormat target, const ProgressFn& progress, std::stop_token stop) {
                return pdf_to_sheet_outputs(pdf, output_dir, target, progress, std::move(stop));
            }};
}

namespace
{

// A state without the window shell (the harness, tests) has nothing to show a capture in.
void capture_without_windows(CaptureMode, bool)
{
    throw EngineError::message("screen capture needs the program's windows");
}

CaptureChoices current_capture_choices()
{
    const CaptureSettings settings = load_capture_settings();
    return {settings.delay, default_screenshot_dir(settings)};
}

// Escape through the desktop's global shortcuts, for as long as the answer is kept.
// Read when the key is wanted: the shortcuts are connected after the capture is bound.
KeyWatchFn escape_watch(AppState& app)
{
    return [&app](std::function<void()> on_press) -> std::shared_ptr<void> {
        const auto escape = parse_accelerator("Escape");
        const std::shared_ptr<GlobalShortcuts> shortcuts = app.shortcuts;
        if (!escape || !shortcuts) return nullptr;
        const auto pressed = [on_press = std::move(on_press)](ShortcutState state) {
            if (state == ShortcutState::Pressed) on_press();
        };
        if (!shortcuts->register_shortcut(*escape, pressed)) return nullptr;
        return std::shared_ptr<void>(shortcuts.get(),
                                     [shortcuts, combo = *escape](void*) { shortcuts->unregister_shortcut(combo); });
    };
}

// The text capture reads in the languages the capture settings name at that moment.
std::string read_text_in_chosen_languages(const Picture& area)
{
    return read_screen_text(area, ocr_languages_from_codes(load_capture_settings().ocr_languages));
}

// Where a window's frame lies now, by its exact title.
std::optional<RecordArea> find_window_area(const std::string& title)
{
    try {
        for (const DesktopWindow& window : open_x11_screen()->windows()) {
            if (window.title == title) return RecordArea{window.x, window.y, window.width, window.height};
        }
    } catch (const EngineError&) {
        // No desktop to look on: no such window.
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_camera_device(const std::string& name)
{
    for (const VideoDevice& device : list_video_devices()) {
        if (device.name == name) return device.path;
    }
    return std::nullopt;
}

std::shared_ptr<Recorder> make_recorder(const std::shared_ptr<AppState>& app)
{
    RecorderSetup setup;
    if (app->events) setup.events = app->events;
    setup.pick_encoder = [weak = std::weak_ptr<AppState>(app)] {
        const auto alive = weak.lock();
        const bool hardware = alive && alive->prefs.get().hardware_encoding;
        return h264_encoder_for(true, hardware);
    };
    const char* display = std::getenv("DISPLAY");
    setup.display = display != nullptr ? display : ":0";
    setup.find_window = find_window_area;
    setup.find_camera = find_camera_device;
    setup.allow_file = [weak = std::weak_ptr<AppState>(app)](const std::filesystem::path& path) {
        const auto alive = weak.lock();
        if (alive && alive->allow_asset) alive->allow_asset(path);
    };
    return std::make_shared<Recorder>(std::move(setup));
}

// What the preview card shows at the end of a recording a capture started: the video,
// or the GIF made of it, or why not.
PreviewInfo capture_recording_preview(const CaptureRecordingResult& result, CaptureDesktop& desktop)
{
    if (!result.path) return PreviewError{result.error};
    if (!result.gif) return PreviewVideo{result.path->string()};
    try {
        const GifFile gif = make_gif(*result.path);
        desktop.allow_file(gif.path);
        return PreviewImage{gif.path.string(), gif.width, gif.height};
    } catch (const EngineError& error) {
        return PreviewError{error.what()};
    }
}

} // namespace

void bind_engines(AppState& app)
{
    struct EngineRow {
        JobKind kind;
        JobEngine (*make)();
    };
    // The kinds whose work runs in this process; those whose work runs in workers bring
    // their engines with their worker set-up (job_engines.h). A kind without an engine is
    // refused with "the {kind} tool is not available in this build yet".
    static constexpr EngineRow engines[] = {
        {JobKind::Docs, [] { return docs_job_engine(pdf_routes()); }},
        {JobKind::Video, [] { return video_job_engine(installed_model_file()); }},
        {JobKind::Compress, [] { return compress_job_engine(); }},
        {JobKind::Recorder, [] { return recorder_job_engine(); }},
    };
    app.jobs->set_model_check([](ModelId id) { return model_installed(id); });
    for (const auto& [kind, make] : engines)
        app.jobs->set_engine(kind, make());
    // PDF and picture work runs in workers, each allowed its share of memory for the jobs
    // allowed to run at once.
    const auto parallel_jobs = [queue = std::weak_ptr<JobQueue>(app.jobs)]() -> std::size_t {
        const auto alive = queue.lock();
        return alive ? alive->parallel_limit() : 1;
    };
    const auto jobs_in_hand = [queue = std::weak_ptr<JobQueue>(app.jobs)]() -> std::size_t {
        const auto alive = queue.lock();
        return alive ? alive->jobs_in_hand() : 1;
    };
    for (KindEngine& worker : worker_engines(parallel_jobs, jobs_in_hand))
        app.jobs->set_engine(worker.kind, std::move(worker.engine));
    // So do the program's own reads of PDFs: thumbnails, form fields and the text that
    // toOffice, the AI operations and the document converter's tables start from.
    set_reading_runner(pdf_readings_in_workers(parallel_jobs));
}

std::shared_ptr<ProgramState> make_app_state(std::shared_ptr<EventSink> events)
{
    auto app = std::make_shared<ProgramState>();
    app->events = events;
    app->jobs = JobQueue::create(std::move(events));
    bind_engines(*app);
    app->capture_flow = capture_without_windows;
    app->recorder = make_recorder(app);
    app->prefs.set(load_app_prefs());
    apply_parallel_jobs(app->prefs, *app->jobs);
    // Known before the first video job asks, which then never waits for it.
    if (app->prefs.get().hardware_encoding) start_h264_detection();
    return app;
}

void bind_capture(ProgramState& app, std::shared_ptr<CaptureDesktop> desktop)
{
    CaptureSetup setup{desktop, [] { return open_x11_screen(); }, current_capture_choices,
                       read_text_in_chosen_languages};
    setup.open_pointer = open_x11_pointer_input;
    setup.watch_escape = escape_watch(app);
    if (const std::shared_ptr<Recorder> recorder = app.recorder) {
        // A record or GIF capture records the picked area into the screenshot folder.
        setup.start_recording = [recorder](const Rect& area, bool gif) {
            RecordOptions options;
            options.source = RegionSource{{area.x, area.y, area.width, area.height}};
            // A video keeps what the speakers play; a GIF has no sound.
            options.system_audio = !gif;
            recorder->start(options, current_capture_choices().screenshot_dir, gif);
        };
        setup.stop_recording = [recorder] {
            if (!recorder->recording()) return false;
            // Its outcome reaches the user as every stop's does (the event or the card).
            try {
                recorder->stop();
            } catch (const EngineError&) {
            }
            return true;
        };
    }
    auto capture = std::make_shared<CaptureEngine>(std::move(setup));
    if (app.recorder) {
        app.recorder->on_capture_finished(
            [desktop, weak = std::weak_ptr<CaptureEngine>(capture)](const CaptureRecordingResult& result) {
                desktop->close_recording_bar();
                const auto alive = weak.lock();
                if (alive) alive->update_preview(capture_recording_preview(result, *desktop));
            });
    }
    app.capture = capture;
    app.capture_flow = [capture](CaptureMode mode, bool from_main_window) { capture->start(mode, from_main_window); };
}

bool shut_down_app(AppState& app, const ScreenEngines* screen)
{
    // A capture still open when the program quits takes its frozen pictures with it.
    if (screen != nullptr && screen->capture) screen->capture->cancel();
    return app.jobs->shut_down(quit_wait);
}

} // namespace ruvo
