#pragma once
// The sound server's sources (microphones, and the monitors that carry what the
// speakers play), as PulseAudio names them; PipeWire's Pulse server answers the same.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ruvo
{

struct SoundSource {
    std::string name;        // the exact name a recording opens it by
    std::string description; // what the sound settings call it
    bool monitor = false;    // carries an output's sound rather than an input's
};

// How long a listing waits for the server before it gives up.
inline constexpr std::chrono::seconds kSoundListingLimit{3};

// Every source of the sound server, in its own order. Throws EngineError::Message with
// the server's reason when there is no server to ask.
std::vector<SoundSource> list_sound_sources();

// The monitor source of the default output: "what the speakers play". Throws
// EngineError::Message "no speakers or headphones found for system audio" when there is
// no default output.
std::string default_output_monitor();

} // namespace ruvo
