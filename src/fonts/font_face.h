#pragma once
// One font file opened for drawing text onto pictures: which glyph shows a character,
// the metrics that lay a line out (in the font's own units), and a glyph's outline
// turned into coverage at any scale and position. Each face owns its bytes and its
// FreeType instance, so faces on different threads share nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ruvo
{

// One run of pixels of a glyph on one row: columns [x, x + length) of row y, each
// covered by `coverage` (0 = empty, 255 = fully covered).
struct CoverageSpan {
    std::int32_t x;
    std::int32_t y;
    std::int32_t length;
    std::uint8_t coverage;
};

class FontFace
{
  public:
    // The font in `bytes` (TrueType or OpenType; the first font of a collection), or
    // nothing when they hold no font FreeType can read.
    static std::optional<FontFace> open(std::string bytes);

    FontFace(FontFace&&) noexcept;
    FontFace& operator=(FontFace&&) noexcept;
    ~FontFace();

    // The glyph that shows `code`, or 0 when the font has none.
    std::uint32_t glyph(char32_t code) const;
    // Above and below the baseline (the descender is negative), in font units.
    std::int32_t ascender() const;
    std::int32_t descender() const;
    // How far the pen moves after the glyph, in font units.
    std::int32_t advance(std::uint32_t glyph) const;
    // The pair kerning from the font's `kern` table (FreeType's FT_Get_Kerning), in
    // font units; 0 when the font has none for the pair.
    std::int32_t kerning(std::uint32_t left, std::uint32_t right) const;

    // Rasterises the glyph's outline scaled by `scale` pixels per font unit with its
    // origin at (x, y) (y grows downward, as on pictures), anti-aliased, and hands
    // `visit` the covered runs that fall inside [0, width) × [0, height). Nothing
    // outside that box is computed or stored, so a glyph may lie partly or wholly
    // off it.
    void rasterise(std::uint32_t glyph, double scale, double x, double y, std::uint32_t width, std::uint32_t height,
                   const std::function<void(const CoverageSpan&)>& visit) const;

  private:
    struct Parts;
    explicit FontFace(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

} // namespace ruvo
