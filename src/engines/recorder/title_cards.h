#pragma once
// Title cards before and after an exported recording: a dark picture with the card's
// text drawn in white and centred, with silence under it when the recording has sound.
// FFmpeg draws them in the export's own run: each card is a generated input whose text
// it reads from a small file in the work folder (its current folder), and the cards and
// the kept parts are brought to one picture and sound format and joined.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/recorder/export_frame.h"
#include "engines/recorder/export_options.h"

namespace ruvo
{

struct CardPiece {
    std::string name; // "intro" or "outro": its text file's stem and its labels
    TitleCard card;
    unsigned input = 0; // the colour source's input number; the silence is the next one
};

// The present cards in the order intro, outro, numbered after the recording (input 0).
std::vector<CardPiece> card_pieces(const ExportOptions& options, bool has_audio);

// The card's text as its file holds it: trimmed of white space, with the characters the
// drawing filter would expand ("\" and "%") escaped, so the card reads as written.
std::string card_file_text(std::string_view text);
// Writes "{name}.txt" for each card into the folder. Throws EngineError::Io.
void write_card_texts(const std::vector<CardPiece>& cards, const std::filesystem::path& folder);

// The font the cards are drawn with: one that covers Ethiopic when the text holds a
// character beyond Latin Extended-B (above U+024F) and such a font is installed, else
// the default. Nothing when no font is installed (FFmpeg then uses its own default).
std::optional<std::filesystem::path> title_card_font(std::string_view text);
std::optional<std::filesystem::path> default_title_font();

// "fontfile='{path}':" with backslashes as slashes and colons escaped, or "" without a font.
std::string font_part(const std::optional<std::filesystem::path>& font);

// The generated inputs of the cards, to follow the recording's "-i".
std::vector<std::string> card_input_args(const std::vector<CardPiece>& cards, const ExportFrame& frame, bool has_audio);

// The whole graph with cards: the parts graph ending in [main], each card's picture (and
// sound) chain, the parts brought to the cards' format, and the joining concat into
// [vout] (and [aout]).
std::string graph_with_cards(const std::string& parts_graph, const std::vector<CardPiece>& cards,
                             const ExportFrame& frame, bool has_audio,
                             const std::optional<std::filesystem::path>& font);

} // namespace ruvo
