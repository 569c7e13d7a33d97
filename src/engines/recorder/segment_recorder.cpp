#include "engines/recorder/segment_recorder.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/recorder/segment_progress.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kErrorLinesKept = 20;
// Progress blocks come every tenth of a second; five let the encoder catch up.
constexpr int kSettlingBlocks = 5;

} // namespace

SegmentRecorder::SegmentRecorder(const ChildCommand& command)
    : child_(std::make_unique<ChildSession>(command, kErrorLinesKept)), spawned_(std::chrono::steady_clock::now())
{
    reader_ = std::thread([this] { read_progress(); });
}

std::unique_ptr<SegmentRecorder> SegmentRecorder::start(const ChildCommand& command, std::chrono::milliseconds deadline)
{
    std::unique_ptr<SegmentRecorder> recorder(new SegmentRecorder(command));
    if (recorder->wait_for_frame(std::chrono::steady_clock::now() + deadline)) return recorder;
    recorder->child_->kill();
    recorder->end_reader();
    recorder->child_->wait();
    const std::string text = program_failure_message("Screen capture", recorder->child_->stderr_tail());
    throw EngineError::message(text);
}

void SegmentRecorder::read_progress()
{
    // A progress block lists the frame count, then the output time, then "progress=".
    // The segment runs from the first block with a frame. When the grab began shows only
    // once the encoder has caught up with the frames grabbed while it started: the
    // report's moment less the output time, at its earliest over the first few blocks.
    int blocks_with_frames = 0;
    bool frames_in_block = false;
    std::optional<std::chrono::steady_clock::time_point> earliest;
    while (const auto line = child_->read_line()) {
        if (settled_) continue; // read to the end, so that FFmpeg never stalls on a full pipe
        if (const auto frames = progress_frame_count(*line)) {
            frames_in_block = *frames > 0;
        } else if (const auto written = progress_out_time_us(*line); written && frames_in_block) {
            const auto start =
                std::chrono::steady_clock::now() - std::chrono::microseconds(std::max<std::int64_t>(*written, 0));
            earliest = earliest ? std::min(*earliest, start) : start;
        } else if (line->starts_with("progress=") && frames_in_block) {
            const std::lock_guard lock(mutex_);
            began_ = std::max(spawned_, earliest.value_or(std::chrono::steady_clock::now()));
            framed_ = true;
            settled_ = ++blocks_with_frames >= kSettlingBlocks;
            changed_.notify_all();
        }
    }
    const std::lock_guard lock(mutex_);
    output_closed_ = true;
    changed_.notify_all();
}

bool SegmentRecorder::wait_for_frame(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return settled_ || output_closed_; });
    // A frame that came as the deadline fell due still counts; so does one FFmpeg
    // reported before it ended.
    return framed_;
}

void SegmentRecorder::end_reader()
{
    if (reader_.joinable()) reader_.join();
}

void SegmentRecorder::finish(std::chrono::milliseconds grace)
{
    if (finished_) return;
    finished_ = true;
    child_->write_line("q");
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, grace, [this] { return output_closed_; })) {
            lock.unlock();
            child_->kill();
        }
    }
    end_reader();
    child_->wait();
}

SegmentRecorder::~SegmentRecorder()
{
    child_->kill();
    end_reader();
}

} // namespace ruvo
