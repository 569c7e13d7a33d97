/*
 * Gives each sound source a distinct label and finds a source again from its label. The lookup
 * rebuilds the labels from the same list, so a label's position is also its source's position.
 */
#include "engines/recorder/audio_sources.h"

#include <algorithm>
#include <cstddef>

namespace ruvo
{

std::vector<std::string> microphone_labels(const std::vector<SoundSource>& sources)
{
    std::vector<std::string> labels;
    labels.reserve(sources.size());
    for (const auto& source : sources) {
        const std::string& shown = source.description.empty() ? source.name : source.description;
        std::string label = shown;
        // The search covers finished labels, suffixes included: three sources described as "USB
        // Mic" become "USB Mic", "USB Mic (2)" and "USB Mic (3)".
        for (std::size_t n = 2; std::find(labels.begin(), labels.end(), label) != labels.end(); ++n)
            label = shown + " (" + std::to_string(n) + ")";
        labels.push_back(std::move(label));
    }
    return labels;
}

std::string microphone_source_name(const std::vector<SoundSource>& sources, const std::string& label)
{
    const auto labels = microphone_labels(sources);
    const auto found = std::find(labels.begin(), labels.end(), label);
    return found == labels.end() ? label : sources[static_cast<std::size_t>(found - labels.begin())].name;
}

} // namespace ruvo
