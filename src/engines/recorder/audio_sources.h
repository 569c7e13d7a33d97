#pragma once
// The microphones the recorder offers, under the names the system's sound settings give
// them ("Built-in Audio Analog Stereo", not "alsa_input.pci-0000_00_1f.3.analog-stereo"),
// and the way back from such a name to the source a recording opens.

#include <string>
#include <vector>

#include "platform/audio/sound_sources.h"

namespace ruvo
{

// One name per source, in the server's order: its description, or its own name when it
// has none. A description that an earlier source already shows gets " (2)", " (3)" ...
// after it, so that every name picks one source.
std::vector<std::string> microphone_labels(const std::vector<SoundSource>& sources);

// The exact name of the source that `label` shows; a text that is no source's label is
// taken as a source's exact name and handed back as it is.
std::string microphone_source_name(const std::vector<SoundSource>& sources, const std::string& label);

} // namespace ruvo
