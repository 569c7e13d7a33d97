#pragma once
// Which H.264 encoder this computer can really use, found out once per process by asking
// FFmpeg to encode a tiny clip with each graphics card's encoder that can exist here; the
// software encoder when none of them works. The test runs take up to a few seconds, so
// they run in the background: a job that asks before the answer is known encodes in
// software rather than wait.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engines/programs/h264_encoder.h"

namespace ruvo
{

// The FFmpeg arguments that encode five black 256x256 frames with the encoder and throw
// the result away.
std::vector<std::string> h264_test_args(H264Encoder encoder);

// The graphics card's encoders worth a test run on this computer, in the order they are
// tried: NVENC where NVIDIA's driver is loaded ("{root}/dev/nvidiactl"), Quick Sync where
// an Intel graphics device is present and AMF where an AMD one is (the vendor of a device
// in "{root}/sys/class/drm"). Media Foundation and Video Toolbox exist on other systems only.
std::vector<H264Encoder> h264_candidates_here(const std::filesystem::path& root = "/");

using H264CandidatesFn = std::function<std::vector<H264Encoder>()>;

// One answer, found by the first caller and kept. The candidates are tried one after
// the other, each test run bounded by `candidate_limit`; any failure of a candidate
// (FFmpeg missing, an error, the limit) moves on to the next.
class H264Detection
{
  public:
    explicit H264Detection(
        std::chrono::seconds candidate_limit = std::chrono::seconds(10),
        H264CandidatesFn candidates = [] { return h264_candidates_here(); });
    // Stops a detection running in the background (its test run is killed) and waits for it.
    ~H264Detection();
    H264Detection(const H264Detection&) = delete;
    H264Detection& operator=(const H264Detection&) = delete;

    // Callers arriving while a detection runs wait for its answer. A stop request kills
    // the caller's own test run or ends its wait and throws Cancelled; a detection
    // stopped that way stores nothing, and the next caller starts from the first candidate.
    H264Encoder pick(std::stop_token stop);
    // The answer when it is known, without waiting. Otherwise the detection is started in
    // the background (once) and nothing is answered yet; with no candidate here the
    // answer is the software encoder at once.
    std::optional<H264Encoder> known_or_start();
    std::optional<H264Encoder> stored() const;
    // Ends a background detection and empties the cell, or puts `answer` into it.
    void reset(std::optional<H264Encoder> answer = std::nullopt);

  private:
    H264Encoder detect(const std::stop_token& stop, const std::vector<H264Encoder>& candidates) const;

    const std::chrono::seconds limit_;
    const H264CandidatesFn candidates_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<H264Encoder> answer_;
    bool detecting_ = false;
    std::jthread background_; // last: ended before the rest goes
};

// The process-wide answer when known; else starts finding it (see known_or_start).
// Callers ask only when hardware encoding is wanted.
std::optional<H264Encoder> known_h264_encoder();
// Starts finding the process-wide answer in the background, so that it is known by the
// time the first job asks.
void start_h264_detection();
// Sets the process-wide answer, or forgets it: for tests that need a choice of their own.
void reset_h264_encoder(std::optional<H264Encoder> answer = std::nullopt);

} // namespace ruvo
