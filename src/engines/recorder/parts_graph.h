#pragma once
// The filter graph that cuts the kept parts out of a recording, plays each at its own
// speed (silenced where asked) and joins them in list order into [vout] and, with
// sound, [aout].

#include <string>
#include <vector>

#include "engines/recorder/export_options.h"

namespace ruvo
{

// One chain per part's picture (and sound), then the concat and "[vc]null[vout]", joined
// by ";". Pure.
std::string build_parts_graph(const std::vector<Segment>& parts, bool has_audio);

// The output's length in seconds: each part's length divided by its speed, plus the cards.
double expected_export_seconds(const ExportOptions& options);

} // namespace ruvo
