#pragma once
// A sound server of the test's own: PulseAudio with one null sink ("ruvo_test", the
// default output, whose monitor carries what is played into it) and a one-channel
// source made from that monitor ("ruvo_test_mono"), reachable only
// through a socket in a temporary folder. While it lives, PULSE_SERVER points this
// process (and the programs it starts) at it.

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/processes.h"
#include "support/scratch_dir.h"

namespace ruvo::testing
{

class PrivateSoundServer
{
  public:
    static constexpr const char* kSink = "ruvo_test";
    static constexpr const char* kMonitor = "ruvo_test.monitor";
    // A one-channel source, as a plain microphone is, that hears what the sink plays.
    static constexpr const char* kMonoMic = "ruvo_test_mono";

    // Starts the server and waits for its socket; throws std::runtime_error when it
    // does not come up within ten seconds.
    PrivateSoundServer();
    // Ends the server and waits for it.
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // A 440 Hz tone of that many seconds, played into the sink by FFmpeg on a child
    // program of its own; answers once the sink plays it, and ends the program when
    // dropped. An idle null sink delivers nothing to its monitor.
    class Tone
    {
      public:
        Tone(pid_t pid) : pid_(pid) {}
        ~Tone();
        Tone(const Tone&) = delete;
        Tone& operator=(const Tone&) = delete;

      private:
        pid_t pid_;
    };
    std::unique_ptr<Tone> play_tone(double seconds) const;

  private:
    ScratchDir dir_;
    std::unique_ptr<ScopedEnv> server_env_;
    pid_t pid_ = -1;
};

} // namespace ruvo::testing
