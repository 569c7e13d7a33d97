#pragma once
// Which H.264 encoder this computer can really use, found out once per process by asking
// FFmpeg to encode a tiny clip with each hardware encoder in turn; the software encoder
// when none of them works.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/programs/h264_encoder.h"

namespace ruvo
{

// The FFmpeg arguments that encode five black 256x256 frames with the encoder and throw
// the result away.
std::vector<std::string> h264_test_args(H264Encoder encoder);

// One answer, found by the first caller and kept. The candidates are tried one after
// the other, each test run bounded by `candidate_limit`; any failure of a candidate
// (FFmpeg missing, an error, the limit) moves on to the next.
class H264Detection
{
  public:
    explicit H264Detection(std::chrono::seconds candidate_limit = std::chrono::seconds(10));

    // Callers arriving while a detection runs wait for its answer. A stop request kills
    // the caller's own test run or ends its wait and throws Cancelled; a detection
    // stopped that way stores nothing, and the next caller starts from the first candidate.
    H264Encoder pick(std::stop_token stop);
    std::optional<H264Encoder> stored() const;
    // Empties the cell, so that the next pick detects afresh.
    void forget();

  private:
    H264Encoder detect(const std::stop_token& stop) const;

    const std::chrono::seconds limit_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::optional<H264Encoder> answer_;
    bool detecting_ = false;
};

// The process-wide answer; callers ask only when hardware encoding is wanted.
H264Encoder pick_h264_encoder(std::stop_token stop);
// Forgets the process-wide answer: for tests that need a detection of their own.
void forget_h264_encoder();

} // namespace ruvo
