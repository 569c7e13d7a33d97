#pragma once
// The FFmpeg run of one recording segment: started, counted as running only once
// FFmpeg has encoded its first frame, and ended cleanly with FFmpeg's "q" command so
// that the segment file is complete. Both of FFmpeg's outputs are read for the whole run.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/child_process.h"
#include "platform/child_session.h"

namespace ruvo
{

class SegmentRecorder
{
  public:
    // Starts the command and waits until it reports a frame. Throws the program search's
    // error when FFmpeg is missing, EngineError::Io when it cannot start, and
    // EngineError::Message "Screen capture failed[: last error lines]" when it ends,
    // or has encoded no frame by the deadline (it is killed then).
    static std::unique_ptr<SegmentRecorder> start(const ChildCommand& command,
                                                  std::chrono::milliseconds deadline = std::chrono::seconds(15));

    // Asks FFmpeg to finish the file and quit; kills it when it is still running after
    // `grace`. Never fails; a second call does nothing.
    void finish(std::chrono::milliseconds grace = std::chrono::seconds(10));

    // When the segment's first frame was grabbed: the moment FFmpeg reported its first
    // encoded frame, less the output time it had already written by then.
    std::chrono::steady_clock::time_point began() const { return began_; }

    // Kills FFmpeg if it still runs.
    ~SegmentRecorder();
    SegmentRecorder(const SegmentRecorder&) = delete;
    SegmentRecorder& operator=(const SegmentRecorder&) = delete;

  private:
    explicit SegmentRecorder(const ChildCommand& command);
    void read_progress();
    // Waits until the reader has seen a frame or the end of the output; true for a frame.
    bool wait_for_frame(std::chrono::steady_clock::time_point deadline);
    void end_reader();

    std::unique_ptr<ChildSession> child_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool framed_ = false;
    bool settled_ = false;
    std::chrono::steady_clock::time_point spawned_;
    std::chrono::steady_clock::time_point began_;
    bool output_closed_ = false;
    bool finished_ = false;
    std::thread reader_;
};

} // namespace ruvo
