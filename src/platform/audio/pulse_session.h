#pragma once
// A connection to the sound server through PulseAudio's client library, driven by
// its own main loop on the thread that uses it. Every wait has a deadline, so a
// server that hangs cannot hold up a recording or the sources listing.

#include <chrono>
#include <functional>
#include <string>

struct pa_mainloop;
struct pa_context;
struct pa_operation;

namespace ruvo
{

using SoundDeadline = std::chrono::steady_clock::time_point;

// What a wait that ran out of time reports.
inline constexpr const char* kSoundServerSilent = "the audio devices did not respond";

class PulseSession
{
  public:
    // Connects to the server the environment names (PULSE_SERVER, or the user's own),
    // never starting one. Throws EngineError::Message with the library's reason, or
    // kSoundServerSilent past the deadline.
    explicit PulseSession(SoundDeadline deadline);
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    pa_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Runs the loop until `done` holds. Throws kSoundServerSilent past the deadline,
    // and the library's reason when the connection fails meanwhile.
    void run_until(const std::function<bool()>& done, SoundDeadline deadline);
    // Runs the loop until the operation has ended, and releases it.
    void finish(pa_operation* operation, SoundDeadline deadline);
    // The library's text for the connection's last error.
    std::string last_error() const;

  private:
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

} // namespace ruvo
