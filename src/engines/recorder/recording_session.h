#pragma once
// The screen recorder: one recording at a time, made of segments (a pause ends one, a
// resume starts the next), with its clock reported twice a second and, at the stop,
// the segments joined with the sound tracks into one MP4 in the output folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/events.h"
#include "engines/programs/h264_encoder.h"
#include "engines/recorder/audio_capture.h"
#include "engines/recorder/recording_args.h"
#include "engines/recorder/recording_clock.h"
#include "engines/recorder/recording_options.h"
#include "engines/recorder/recording_parts.h"
#include "engines/recorder/segment_recorder.h"
#include "fs/outputs.h"

namespace ruvo
{

// How a recording that a screen capture started ends: the saved MP4, or the failure's text.
struct CaptureRecordingResult {
    std::optional<std::filesystem::path> path;
    std::string error;
    bool gif = false;
};

struct RecorderSetup {
    std::shared_ptr<EventSink> events = std::make_shared<NoEvents>();
    // The H.264 encoder of a new recording (the settings decide whether a graphics
    // card's encoder may be used).
    std::function<H264Encoder()> pick_encoder = [] { return H264Encoder::Software; };
    // The X11 display grabbed, and where a window source's frame lies now (by its exact
    // title; nothing when no such window is open).
    std::string display;
    std::function<std::optional<RecordArea>(const std::string& title)> find_window;
    // The camera's device file by its name; nothing when no such camera is connected.
    std::function<std::optional<std::filesystem::path>(const std::string& name)> find_camera;
    // The cursor ring window, shown while a recording with it runs.
    std::function<void()> open_cursor_ring = [] {};
    std::function<void()> close_cursor_ring = [] {};
    // Lets the pages load the saved file.
    std::function<void(const std::filesystem::path&)> allow_file = [](const std::filesystem::path&) {};
    // Where a recording started by a screen capture reports its end (instead of the
    // "recorder://finished" event). Called on a worker of its own.
    std::function<void(CaptureRecordingResult)> capture_finished = [](CaptureRecordingResult) {};
    std::chrono::milliseconds start_deadline = std::chrono::seconds(15);
    std::chrono::milliseconds quit_grace = std::chrono::seconds(10);
    std::chrono::milliseconds tick_period = std::chrono::milliseconds(500);
};

// The recording in progress.
struct RecordingSession {
    std::uint64_t id = 0;
    WorkDir work_dir;
    std::filesystem::path output_dir;
    std::vector<std::filesystem::path> segments;
    std::unique_ptr<SegmentRecorder> recorder;
    RecordOptions options;
    CaptureBackend capture_backend = CaptureBackend::X11grab;
    H264Encoder encoder = H264Encoder::Software;
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
    std::unique_ptr<AudioCapture> audio;
    bool paused = false;
    // Set for a recording that a screen capture started: true when it becomes a GIF.
    std::optional<bool> capture_gif;
};

class Recorder : public std::enable_shared_from_this<Recorder>
{
  public:
    explicit Recorder(RecorderSetup setup);

    // Starts recording; returns once the first segment runs. `capture_gif` is set for a
    // recording a screen capture started. Throws EngineError ("a recording is already
    // running", the output folder's or the segment's failure); nothing is left behind then.
    void start(const RecordOptions& options, const std::filesystem::path& output_dir,
               std::optional<bool> capture_gif = std::nullopt);
    // Ends the running segment and stops the clock; nothing when idle or paused.
    void pause();
    // Starts the next segment of a paused recording; nothing when idle or recording.
    // Throws the segment's failure; the recording stays paused then.
    void resume();
    // Ends the recording and saves it: the saved file. Throws "nothing is being recorded"
    // or the join's failure; the recorder is idle after it either way. A failed join
    // leaves no video in the output folder but the segments and sound tracks whole in a
    // folder that nothing cleans up (keep_recording_parts), which its error names
    // (UnsavedRecording::text). The failure is the output folder's when it is gone, cannot
    // be written to or is full, else the join's. The recorder screen is told the end as
    // recorder://finished {path, error, kept, details}: the saved file, or the failure in
    // words, the folder holding the parts and the error's whole text.
    std::filesystem::path stop();
    bool recording();
    // Where recordings a screen capture started report their end from now on.
    void on_capture_finished(std::function<void(CaptureRecordingResult)> report);
    // How the cursor ring of the recordings that ask for it is shown and closed from now on.
    void on_cursor_ring(std::function<void()> open, std::function<void()> close);

  private:
    void start_segment(RecordingSession& session);
    void finish_segment(RecordingSession& session);
    // The saved file; or, when the join failed, why and where the parts were kept.
    std::variant<std::filesystem::path, UnsavedRecording> save(RecordingSession& session);
    // Reports the recorded time; false once that recording has ended.
    bool tick(std::uint64_t session_id);
    std::function<void()> ring_hook(std::function<void()> RecorderSetup::*hook);

    RecorderSetup setup_;
    // Held across a segment's start and end; the clock's own lock is taken inside it.
    std::mutex current_mutex_;
    std::unique_ptr<RecordingSession> current_;
    std::uint64_t next_id_ = 1;
    // Held while a tick is checked and sent and while a recording's end is announced,
    // so that the end is the last word about a recording. Taken before current_mutex_.
    std::mutex emit_mutex_;
    // Guards the hooks that the windows are bound with after the recorder was made.
    std::mutex report_mutex_;
};

} // namespace ruvo
