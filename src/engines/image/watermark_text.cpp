// The text mark: one installed font for the whole text, laid out on one line, drawn
// twice (a black shadow, then the text) onto a transparent canvas. Only the rows and
// columns of the canvas that land on the picture are drawn, a band of rows at a time,
// so a long text at a large size costs no more memory than a band of the picture.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "core/color.h"
#include "core/error.h"
#include "engines/image/watermark_parts.h"
#include "fonts/font_face.h"
#include "fonts/system_fonts.h"
#include "fs/text_file.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 3> kFontCandidates{"arial.ttf", "ebrima.ttf", "segoeui.ttf"};
constexpr float kMinFontPixels = 6.0F;
constexpr float kShadowStrength = 0.5F;
constexpr std::uint32_t kBandRows = 256;

bool draws_every_character(const FontFace& face, const std::u32string& text)
{
    return std::all_of(text.begin(), text.end(), [&](char32_t c) { return is_white_space(c) || face.glyph(c) != 0; });
}

// The first candidate that has a glyph for every character that is not white space;
// fonts are never mixed within one text.
FontFace choose_font(const std::u32string& text)
{
    bool opened_any = false;
    for (const std::string_view name : kFontCandidates) {
        const auto path = installed_font(name);
        if (!path) continue;
        std::optional<FontFace> face = FontFace::open(read_text_file(*path));
        if (!face) continue;
        opened_any = true;
        if (draws_every_character(*face, text)) return std::move(*face);
    }
    // The system lacks a font; nothing is wrong with the user's picture.
    throw EngineError::message(opened_any ? "no installed font can draw this watermark text"
                                          : "no font found for the watermark");
}

struct LaidOutText {
    std::vector<std::uint32_t> glyphs;
    // Each glyph's origin from the line's start, in pixels.
    std::vector<float> pens;
    float width = 0;
};

LaidOutText lay_out(const FontFace& face, const std::u32string& text, float scale)
{
    LaidOutText line;
    float pen = 0;
    for (const char32_t c : text) {
        const std::uint32_t glyph = face.glyph(c);
        if (!line.glyphs.empty()) pen += static_cast<float>(face.kerning(line.glyphs.back(), glyph)) * scale;
        line.glyphs.push_back(glyph);
        line.pens.push_back(pen);
        pen += static_cast<float>(face.advance(glyph)) * scale;
    }
    line.width = pen;
    return line;
}

struct Pass {
    std::array<std::uint8_t, 3> colour;
    float strength;
    float offset;
};

// One pass over the band `part` (canvas columns from x0, rows from y0): where a glyph
// covers more strongly than what is there, the pass's colour takes the pixel.
void draw_pass(Picture& part, std::uint32_t x0, std::uint32_t y0, const FontFace& face, const LaidOutText& line,
               float scale, float baseline, const Pass& pass)
{
    for (std::size_t i = 0; i < line.glyphs.size(); ++i) {
        const double x = static_cast<double>(line.pens[i] + pass.offset) - x0;
        const double y = static_cast<double>(baseline + pass.offset) - y0;
        face.rasterise(line.glyphs[i], scale, x, y, part.width, part.height, [&](const CoverageSpan& span) {
            const float value = std::round(255.0F * pass.strength * static_cast<float>(span.coverage) / 255.0F);
            const auto v = static_cast<std::uint8_t>(std::clamp(value, 0.0F, 255.0F));
            std::uint8_t* pixel = part.row<std::uint8_t>(static_cast<std::uint32_t>(span.y)).data() +
                                  static_cast<std::size_t>(span.x) * 4;
            for (std::int32_t k = 0; k < span.length; ++k, pixel += 4) {
                if (pixel[3] >= v) continue;
                pixel[0] = pass.colour[0], pixel[1] = pass.colour[1], pixel[2] = pass.colour[2], pixel[3] = v;
            }
        });
    }
}

std::uint64_t canvas_side(float length)
{
    const float side = std::ceil(length);
    return side >= 1.0F ? static_cast<std::uint64_t>(side) : 1;
}

} // namespace

void draw_text_mark(Picture& picture, const WatermarkText& mark)
{
    const std::array<std::uint8_t, 3> colour = parse_color(mark.color);
    float px = mark.size * static_cast<float>(picture.width) / 100.0F;
    if (!(px > kMinFontPixels)) px = kMinFontPixels;
    const std::u32string text = decode_utf8(mark.text);
    const FontFace face = choose_font(text);
    const float scale = px / static_cast<float>(face.ascender() - face.descender());
    const LaidOutText line = lay_out(face, text, scale);
    const auto pad = static_cast<float>(std::lround(std::max(px / 16.0F, 1.0F)));

    const MarkPlacement place =
        place_mark(picture.width, picture.height, canvas_side(line.width + pad), canvas_side(px + pad), mark.position);
    if (place.empty()) return;
    const float baseline = static_cast<float>(face.ascender()) * scale;
    const Pass shadow{{0, 0, 0}, kShadowStrength, pad};
    const Pass ink{colour, 1.0F, 0.0F};
    for (std::uint32_t y0 = place.y0; y0 < place.y1; y0 += kBandRows) {
        const std::uint32_t rows = std::min(kBandRows, place.y1 - y0);
        Picture part = Picture::blank(place.visible_width(), rows, PixelLayout::Rgba8);
        draw_pass(part, place.x0, y0, face, line, scale, baseline, shadow);
        draw_pass(part, place.x0, y0, face, line, scale, baseline, ink);
        blend_mark_part(picture, part, place, place.x0, y0, mark.opacity);
    }
}

} // namespace ruvo
