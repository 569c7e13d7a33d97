#pragma once
// Recording one source of the sound server: 32-bit float samples, channels
// interleaved, at the source's own rate and channel count, handed to a callback on a
// thread of the stream's own as the server delivers them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/audio/pulse_session.h"

namespace ruvo
{

struct SoundFormat {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;
};

// Called on the stream's thread with each delivery; must not throw.
using SoundDelivery = std::function<void(std::span<const float>)>;

class SoundStream
{
  public:
    // Connects to the server and looks up the source by its exact name; nothing when
    // the server has no such source. Throws EngineError::Message with the library's
    // reason, or kSoundServerSilent past the deadline.
    static std::unique_ptr<SoundStream> find(const std::string& source, SoundDeadline deadline);

    // The source's own rate and channel count, which the samples keep.
    SoundFormat format() const { return format_; }

    // Opens the recording. Throws EngineError::Message with the library's reason.
    void open(SoundDelivery deliver);
    // Waits until the server records, then delivers on the stream's thread. Throws
    // EngineError::Message with the library's reason, or kSoundServerSilent past the
    // deadline. Errors once it runs are printed as "audio stream error: ...".
    void start(SoundDeadline deadline);

    // Stops the recording; no delivery runs once it returns.
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    struct Running;

  private:
    SoundStream(std::unique_ptr<PulseSession> session, std::string source, SoundFormat format);
    std::unique_ptr<PulseSession> session_;
    std::string source_;
    SoundFormat format_;
    std::unique_ptr<Running> running_;
};

} // namespace ruvo
