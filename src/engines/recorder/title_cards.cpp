#include "engines/recorder/title_cards.h"

#include <algorithm>

#include "engines/programs/ffmpeg_numbers.h"
#include "fonts/system_fonts.h"
#include "fs/text_file.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// The last code point of Latin Extended-B: a card text beyond it needs the wider font.
constexpr char32_t kLastLatin = 0x024F;
constexpr std::string_view kCardColour = "0x0B1524";
constexpr std::string_view kCardSound = "anullsrc=r=48000:cl=stereo";
constexpr std::string_view kSoundFormat = "aformat=sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo";

void replace_all(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Every piece is brought to the export's one frame rate before the join: the concat
// filter gives a join of pieces whose rates differ no rate at all, and the encoder then
// stalls on the first frame. A recording's average rate (which the cards run at) is
// seldom the nominal rate its stream is read at.
std::string frame_format(const ExportFrame& frame)
{
    return "fps=" + frame_rate_text(frame.fps) + ",scale=" + std::to_string(frame.width) + ":" +
           std::to_string(frame.height) + ",setsar=1,format=yuv420p";
}

std::string picture_chain(const CardPiece& piece, const ExportFrame& frame, const std::string& font)
{
    // The drawing filter takes the line spacing as a whole number of pixels, not as an
    // expression of the height like the font size: a fortieth of the card's height.
    return "[" + std::to_string(piece.input) + ":v]drawtext=" + font + "textfile=" + piece.name +
           ".txt:fontcolor=white:fontsize=h/12:line_spacing=" + std::to_string(frame.height / 40) +
           ":x=(w-text_w)/2:y=(h-text_h)/2," + frame_format(frame) + "[" + piece.name + "v]";
}

std::string sound_chain(const CardPiece& piece)
{
    return "[" + std::to_string(piece.input + 1) + ":a]" + std::string(kSoundFormat) + "[" + piece.name + "a]";
}

} // namespace

std::vector<CardPiece> card_pieces(const ExportOptions& options, bool has_audio)
{
    std::vector<CardPiece> pieces;
    unsigned input = 1;
    for (const auto& [name, card] : {std::pair{"intro", options.intro}, std::pair{"outro", options.outro}}) {
        if (!card) continue;
        pieces.push_back({name, *card, input});
        input += has_audio ? 2 : 1;
    }
    return pieces;
}

std::string card_file_text(std::string_view text)
{
    std::string escaped;
    for (const char c : trim_space(text)) {
        if (c == '\\' || c == '%') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

void write_card_texts(const std::vector<CardPiece>& cards, const fs::path& folder)
{
    for (const CardPiece& piece : cards)
        write_text_file(folder / (piece.name + ".txt"), card_file_text(piece.card.text));
}

std::optional<fs::path> default_title_font()
{
    return installed_font("arial.ttf");
}

std::optional<fs::path> title_card_font(std::string_view text)
{
    const std::u32string codes = decode_utf8(text);
    if (std::any_of(codes.begin(), codes.end(), [](char32_t c) { return c > kLastLatin; }))
        if (std::optional<fs::path> wide = installed_font("ebrima.ttf")) return wide;
    return default_title_font();
}

std::string font_part(const std::optional<fs::path>& font)
{
    if (!font) return "";
    std::string path = font->string();
    std::replace(path.begin(), path.end(), '\\', '/');
    replace_all(path, ":", "\\:");
    return "fontfile='" + path + "':";
}

std::vector<std::string> card_input_args(const std::vector<CardPiece>& cards, const ExportFrame& frame, bool has_audio)
{
    std::vector<std::string> args;
    for (const CardPiece& piece : cards) {
        const std::string seconds = seconds_arg(piece.card.seconds);
        args.insert(args.end(), {"-f", "lavfi", "-t", seconds, "-i",
                                 "color=c=" + std::string(kCardColour) + ":s=" + std::to_string(frame.width) + "x" +
                                     std::to_string(frame.height) + ":r=" + frame_rate_text(frame.fps)});
        if (has_audio) args.insert(args.end(), {"-f", "lavfi", "-t", seconds, "-i", std::string(kCardSound)});
    }
    return args;
}

std::string graph_with_cards(const std::string& parts_graph, const std::vector<CardPiece>& cards,
                             const ExportFrame& frame, bool has_audio, const std::optional<fs::path>& font)
{
    std::string graph = parts_graph;
    replace_all(graph, "[vout]", "[main]");
    const std::string font_text = font_part(font);
    for (const CardPiece& piece : cards) {
        graph += ";" + picture_chain(piece, frame, font_text);
        if (has_audio) graph += ";" + sound_chain(piece);
    }
    graph += ";[main]" + frame_format(frame) + "[mainv]";
    if (has_audio) {
        replace_all(graph, "[aout]", "[mainraw]");
        graph += ";[mainraw]" + std::string(kSoundFormat) + "[maina]";
    }

    const auto labels_of = [has_audio](const std::string& name) {
        return "[" + name + "v]" + (has_audio ? "[" + name + "a]" : "");
    };
    std::string joined;
    for (const CardPiece& piece : cards)
        if (piece.name == "intro") joined += labels_of(piece.name);
    joined += labels_of("main");
    for (const CardPiece& piece : cards)
        if (piece.name == "outro") joined += labels_of(piece.name);
    graph += ";" + joined + "concat=n=" + std::to_string(cards.size() + 1) +
             ":v=1:a=" + (has_audio ? "1[vc][aout]" : "0[vc]");
    return graph + ";[vc]null[vout]";
}

} // namespace ruvo
