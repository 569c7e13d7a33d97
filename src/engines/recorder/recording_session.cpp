#include "engines/recorder/recording_session.h"

#include <ctime>
#include <future>
#include <thread>
#include <variant>

#include "core/error.h"
#include "engines/programs/ffprobe.h"
#include "engines/programs/program_runner.h"
#include "engines/recorder/recording_join.h"
#include "engines/recorder/recording_parts.h"
#include "fs/output_space.h"
#include "fs/paths.h"
#include "fs/text_file.h"
#include "platform/folders.h"
#include "runtime/runtime.h"

namespace ruvo
{
namespace
{

using SteadyClock = std::chrono::steady_clock;

// The join copies the video, so it runs far faster than the recording; the limit only
// catches an FFmpeg that hangs, and grows with the recording so that none is cut short.
constexpr std::chrono::seconds kJoinBaseLimit{600};

// How much shorter than its segments a join may be: the sound ends it (FFmpeg's
// -shortest) up to a few frames before the picture does.
constexpr double kJoinSlackSeconds = 1.0;

// The recorder screen's news of a recording's end: the saved file; or why it was not
// saved, in words, the folder its parts were kept in, and the whole text.
nlohmann::ordered_json finished_event(const std::optional<std::filesystem::path>& saved,
                                      const std::optional<UnsavedRecording>& unsaved, const std::string& error)
{
    if (saved) return {{"path", saved->string()}, {"error", nullptr}, {"kept", nullptr}, {"details", nullptr}};
    if (!unsaved) return {{"path", nullptr}, {"error", error}, {"kept", nullptr}, {"details", nullptr}};
    return {{"path", nullptr},
            {"error", unsaved->reason},
            {"kept", display_path(unsaved->kept.folder)},
            {"details", error}};
}

std::string segment_name(std::size_t number)
{
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return "seg" + digits + ".mkv";
}

std::string recording_stem(std::time_t when)
{
    return "Recording " + file_name_time(when);
}

double recorded_seconds(RecordingClock& clock)
{
    const std::lock_guard lock(clock.mutex);
    return clock.recorded_seconds(SteadyClock::now());
}

// Opens the sound sources on a thread of the recording's own: connecting to the sound
// server may take up to its ten-second limit, which no pool worker should sit out.
std::unique_ptr<AudioCapture> start_audio(const RecordingSession& session)
{
    const AudioCaptureRequest request{session.work_dir.path(), session.options.mic, session.options.system_audio,
                                      session.clock};
    return std::async(std::launch::async, [request] { return AudioCapture::start(request); }).get();
}

// A join is taken only once it holds all that the segments hold: FFmpeg ends a join that
// a full disk cut short as if it had succeeded, and that file must not cost the parts.
void check_join(const std::filesystem::path& joined, const std::vector<std::filesystem::path>& segments,
                bool with_sound)
{
    double recorded = 0;
    for (const auto& segment : segments) {
        try {
            recorded += video_probe(segment, std::stop_token{}).duration.value_or(0);
        } catch (const EngineError&) {
            // A segment FFmpeg could not begin holds nothing to miss.
        }
    }
    double joined_seconds = 0;
    bool whole = false;
    try {
        const MediaInfo info = video_probe(joined, std::stop_token{});
        joined_seconds = info.duration.value_or(0);
        whole = info.video && (info.audio || !with_sound) && joined_seconds + kJoinSlackSeconds >= recorded;
    } catch (const EngineError&) {
        // Not even readable.
    }
    if (!whole)
        throw EngineError::message("the joined recording is incomplete (" + std::to_string(joined_seconds) + " of " +
                                   std::to_string(recorded) + " seconds)");
}

// The program's own folder for the parts of recordings that could not be saved.
std::optional<std::filesystem::path> unsaved_recordings_dir()
{
    const auto data = local_app_dir();
    if (!data) return std::nullopt;
    return *data / "Unsaved recordings";
}

} // namespace

Recorder::Recorder(RecorderSetup setup) : setup_(std::move(setup)) {}

void Recorder::start(const RecordOptions& options, const std::filesystem::path& output_dir,
                     std::optional<bool> capture_gif)
{
    ensure_folder(output_dir);
    if (recording()) throw EngineError::message("a recording is already running");
    const H264Encoder encoder = setup_.pick_encoder();
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(current_mutex_);
        if (current_) throw EngineError::message("a recording is already running");
        auto session = std::make_unique<RecordingSession>();
        session->id = next_id_++;
        session->output_dir = output_dir;
        session->options = options;
        session->encoder = encoder;
        session->capture_backend = CaptureBackend::X11grab;
        session->capture_gif = capture_gif;
        if (options.mic || options.system_audio) session->audio = start_audio(*session);
        // A failure drops the session: its programs are stopped, then its work folder removed.
        start_segment(*session);
        id = session->id;
        current_ = std::move(session);
        if (options.cursor && options.cursor_ring) ring_hook (&RecorderSetup::open_cursor_ring)();
    }
    // The loop sleeps between ticks, so it has a thread of its own rather than a pool
    // worker; it ends at the first tick that finds this recording gone.
    std::thread([recorder = weak_from_this(), id, period = setup_.tick_period] {
        for (;;) {
            std::this_thread::sleep_for(period);
            const auto alive = recorder.lock();
            if (!alive || !alive->tick(id)) return;
        }
    }).detach();
}

void Recorder::on_capture_finished(std::function<void(CaptureRecordingResult)> report)
{
    const std::lock_guard lock(report_mutex_);
    setup_.capture_finished = std::move(report);
}

void Recorder::on_cursor_ring(std::function<void()> open, std::function<void()> close)
{
    const std::lock_guard lock(report_mutex_);
    setup_.open_cursor_ring = std::move(open);
    setup_.close_cursor_ring = std::move(close);
}

std::function<void()> Recorder::ring_hook(std::function<void()> RecorderSetup::*hook)
{
    const std::lock_guard lock(report_mutex_);
    return setup_.*hook;
}

bool Recorder::recording()
{
    const std::lock_guard lock(current_mutex_);
    return current_ != nullptr;
}

void Recorder::pause()
{
    const std::lock_guard lock(current_mutex_);
    if (current_) finish_segment(*current_);
}

void Recorder::resume()
{
    const std::lock_guard lock(current_mutex_);
    if (!current_ || !current_->paused) return;
    start_segment(*current_);
    current_->paused = false;
}

void Recorder::start_segment(RecordingSession& session)
{
    const std::filesystem::path path = session.work_dir.path() / segment_name(session.segments.size() + 1);
    const auto spawn = [&] {
        SegmentInput input;
        input.options = session.options;
        input.backend = session.capture_backend;
        input.encoder = session.encoder;
        input.display = setup_.display;
        if (const auto* window = std::get_if<WindowSource>(&session.options.source)) {
            input.window_area = setup_.find_window ? setup_.find_window(window->title) : std::nullopt;
            if (!input.window_area)
                throw EngineError::message("Screen capture failed: the window \"" + window->title + "\" is not open");
        }
        if (session.options.camera) {
            const auto device = setup_.find_camera ? setup_.find_camera(*session.options.camera) : std::nullopt;
            if (!device) throw EngineError::invalid_options("choose a camera from the list");
            input.camera_device = *device;
        }
        const ChildCommand command = program_command("ffmpeg", build_recording_args(input, path));
        return SegmentRecorder::start(command, setup_.start_deadline);
    };
    std::unique_ptr<SegmentRecorder> running;
    try {
        running = spawn();
    } catch (const EngineError&) {
        // Desktop duplication fails on some displays; GDI serves the rest of the recording.
        if (session.capture_backend != CaptureBackend::Ddagrab) throw;
        session.capture_backend = CaptureBackend::Gdigrab;
        running = spawn();
    }
    {
        const std::lock_guard clock_lock(session.clock->mutex);
        session.clock->start(running->began());
    }
    session.segments.push_back(path);
    session.recorder = std::move(running);
}

void Recorder::finish_segment(RecordingSession& session)
{
    if (session.paused) return;
    {
        const std::lock_guard clock_lock(session.clock->mutex);
        session.clock->stop(SteadyClock::now());
    }
    if (session.recorder) session.recorder->finish(setup_.quit_grace);
    session.recorder.reset();
    session.paused = true;
}

std::filesystem::path Recorder::stop()
{
    std::unique_ptr<RecordingSession> session;
    {
        const std::lock_guard lock(current_mutex_);
        session = std::move(current_);
    }
    if (!session) throw EngineError::message("nothing is being recorded");
    if (session->options.cursor && session->options.cursor_ring) ring_hook (&RecorderSetup::close_cursor_ring)();
    finish_segment(*session);
    std::optional<std::filesystem::path> saved;
    std::optional<UnsavedRecording> unsaved;
    std::string error;
    try {
        auto result = save(*session);
        if (auto* path = std::get_if<std::filesystem::path>(&result)) {
            saved = std::move(*path);
        } else {
            unsaved = std::get<UnsavedRecording>(std::move(result));
            error = unsaved->text();
        }
    } catch (const EngineError& failure) {
        error = failure.what();
    }
    const std::optional<bool> capture_gif = session->capture_gif;
    session.reset();
    if (saved) setup_.allow_file(*saved);
    if (capture_gif) {
        std::function<void(CaptureRecordingResult)> report;
        {
            const std::lock_guard lock(report_mutex_);
            report = setup_.capture_finished;
        }
        runtime().spawn([report = std::move(report), result = CaptureRecordingResult{saved, error, *capture_gif}] {
            report(result);
        });
    } else {
        // Under the lock a tick is sent with: no tick of this recording can follow its end
        // and bring the recorder screen back to a recording that is gone.
        const std::lock_guard emit_lock(emit_mutex_);
        setup_.events->emit("recorder://finished", finished_event(saved, unsaved, error));
    }
    if (!saved) throw EngineError::message(error);
    return *saved;
}

std::variant<std::filesystem::path, UnsavedRecording> Recorder::save(RecordingSession& session)
{
    std::vector<std::filesystem::path> tracks;
    if (session.audio) tracks = session.audio->finish();
    const std::string stem = recording_stem(std::time(nullptr));
    try {
        const std::filesystem::path list = session.work_dir.path() / "segments.txt";
        write_text_file(list, concat_list(session.segments));
        TempFile temp = new_temp_output(session.output_dir);
        const auto limit = kJoinBaseLimit + std::chrono::seconds(static_cast<long>(recorded_seconds(*session.clock)));
        run_with_limit(program_command("ffmpeg", join_segments_args(list, tracks, temp.path())), "FFmpeg", limit,
                       std::stop_token{});
        check_join(temp.path(), session.segments, !tracks.empty());
        return persist_unique_name(std::move(temp), session.output_dir, stem, "mp4");
    } catch (const EngineError& join_failure) {
        // What befell the output folder says more than the program that found it so: a
        // program stopped by a full disk rarely says so in words, and one whose folder is
        // gone reports its inputs.
        std::string reason = join_failure.what();
        if (const auto unwritable = output_folder_unwritable(session.output_dir))
            reason = unwritable->what();
        else if (folder_out_of_space(session.output_dir))
            reason = not_enough_space().what();
        // The work folder goes with the session unless the parts stay in it.
        std::vector<std::filesystem::path> parts = session.segments;
        parts.insert(parts.end(), tracks.begin(), tracks.end());
        return UnsavedRecording{std::move(reason), keep_recording_parts(parts, session.work_dir, session.output_dir,
                                                                        unsaved_recordings_dir(), stem)};
    }
}

bool Recorder::tick(std::uint64_t session_id)
{
    bool paused = false;
    double elapsed = 0;
    const std::lock_guard emit_lock(emit_mutex_);
    {
        const std::lock_guard lock(current_mutex_);
        // A loop belongs to one recording; a later recording has a loop of its own.
        if (!current_ || current_->id != session_id) return false;
        paused = current_->paused;
        elapsed = recorded_seconds(*current_->clock);
    }
    setup_.events->emit("recorder://tick", {{"state", paused ? "paused" : "recording"}, {"elapsed", elapsed}});
    return true;
}

} // namespace ruvo
