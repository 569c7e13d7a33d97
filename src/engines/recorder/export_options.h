#pragma once
// What an export of an edited recording keeps: the parts of the recording in output
// order (each with its speed and whether it is silenced), the title cards before and
// after them, and the encoding quality.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/quality_level.h"

namespace ruvo
{

struct Segment {
    double start = 0; // seconds from the beginning of the recording
    double end = 0;
    double speed = 1; // 2 plays the part twice as fast
    bool muted = false;
};

struct TitleCard {
    std::string text; // line feeds separate its lines
    double seconds = 3;
};

struct ExportOptions {
    std::vector<Segment> segments;
    QualityLevel quality = QualityLevel::Medium;
    std::optional<TitleCard> intro;
    std::optional<TitleCard> outro;
};

// Reads and checks a recorder job's options. Each record is an object, or an array of its
// field values in declaration order; unknown keys are ignored, and a null intro or outro
// means no card. Throws EngineError::InvalidOptions with the reader's message or the
// first broken rule's: "keep at least one part of the recording", "a title card needs
// 1-200 characters on up to 4 lines", "a title card lasts 1-10 seconds", "a timeline
// part is invalid".
ExportOptions parse_export_options(const nlohmann::json& options);

// The number of lines of a card's text: a line feed (a carriage return before it belongs
// to it) starts a new line, except at the very end of the text.
std::size_t card_line_count(std::string_view text);

} // namespace ruvo
