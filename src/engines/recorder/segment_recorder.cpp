#include "engines/recorder/segment_recorder.h"

#include "core/error.h"
#include "engines/programs/program_runner.h"
#include "engines/recorder/segment_progress.h"

namespace ruvo
{
namespace
{

constexpr std::size_t kErrorLinesKept = 20;

} // namespace

SegmentRecorder::SegmentRecorder(const ChildCommand& command)
    : child_(std::make_unique<ChildSession>(command, kErrorLinesKept))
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
    // Read to the end even after the first frame, so that FFmpeg never stalls on a full pipe.
    while (const auto line = child_->read_line()) {
        const auto frames = progress_frame_count(*line);
        if (frames && *frames > 0 && !framed_) {
            const std::lock_guard lock(mutex_);
            framed_ = true;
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
    changed_.wait_until(lock, deadline, [this] { return framed_ || output_closed_; });
    // A frame that came as the deadline fell due still counts.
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
