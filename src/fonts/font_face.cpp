#include "fonts/font_face.h"

#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

namespace ruvo
{

struct FontFace::Parts {
    std::string bytes; // FreeType reads the face from these for as long as it lives
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Parts()
    {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

std::optional<FontFace> FontFace::open(std::string bytes)
{
    auto parts = std::make_unique<Parts>();
    parts->bytes = std::move(bytes);
    if (FT_Init_FreeType(&parts->library) != 0) return std::nullopt;
    const auto* data = reinterpret_cast<const FT_Byte*>(parts->bytes.data());
    if (FT_New_Memory_Face(parts->library, data, static_cast<FT_Long>(parts->bytes.size()), 0, &parts->face) != 0) {
        parts->face = nullptr;
        return std::nullopt;
    }
    // Bitmap-only fonts have no outlines to scale, and without units nothing can be laid out.
    if (!FT_IS_SCALABLE(parts->face) || parts->face->units_per_EM == 0) return std::nullopt;
    return FontFace(std::move(parts));
}

FontFace::FontFace(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
FontFace::FontFace(FontFace&&) noexcept = default;
FontFace& FontFace::operator=(FontFace&&) noexcept = default;
FontFace::~FontFace() = default;

std::uint32_t FontFace::glyph(char32_t code) const
{
    return FT_Get_Char_Index(parts_->face, static_cast<FT_ULong>(code));
}

std::int32_t FontFace::ascender() const
{
    return parts_->face->ascender;
}

std::int32_t FontFace::descender() const
{
    return parts_->face->descender;
}

std::int32_t FontFace::advance(std::uint32_t glyph) const
{
    FT_Fixed advance = 0;
    if (FT_Get_Advance(parts_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return 0;
    return static_cast<std::int32_t>(advance);
}

std::int32_t FontFace::kerning(std::uint32_t left, std::uint32_t right) const
{
    if (!FT_HAS_KERNING(parts_->face)) return 0;
    FT_Vector delta{};
    if (FT_Get_Kerning(parts_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0;
    return static_cast<std::int32_t>(delta.x);
}

namespace
{

struct SpanTarget {
    const std::function<void(const CoverageSpan&)>* visit;
};

void forward_spans(int y, int count, const FT_Span* spans, void* user)
{
    const auto& visit = *static_cast<SpanTarget*>(user)->visit;
    for (int i = 0; i < count; ++i)
        visit(CoverageSpan{spans[i].x, y, spans[i].len, spans[i].coverage});
}

// 26.6 fixed point, the rasteriser's coordinates.
FT_Pos to_fixed(double value)
{
    return static_cast<FT_Pos>(std::lround(value * 64.0));
}

} // namespace

void FontFace::rasterise(std::uint32_t glyph, double scale, double x, double y, std::uint32_t width,
                         std::uint32_t height, const std::function<void(const CoverageSpan&)>& visit) const
{
    if (width == 0 || height == 0) return;
    FT_Face face = parts_->face;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    FT_Outline& outline = face->glyph->outline;
    if (outline.n_points == 0) return;

    // Whole glyphs off the box are dropped before their points move far enough to
    // strain the rasteriser's coordinates.
    FT_BBox box{};
    FT_Outline_Get_CBox(&outline, &box);
    if (x + box.xMax * scale < 0 || x + box.xMin * scale > width || y - box.yMin * scale < 0 ||
        y - box.yMax * scale > height)
        return;

    // The outline is scaled and turned upside down in place (the slot is reloaded for
    // the next glyph), so the rasteriser's rows are the picture's rows. The winding
    // rule is non-zero, which the reversed direction does not change.
    for (short i = 0; i < outline.n_points; ++i) {
        FT_Vector& point = outline.points[i];
        point.x = to_fixed(x + static_cast<double>(point.x) * scale);
        point.y = to_fixed(y - static_cast<double>(point.y) * scale);
    }

    SpanTarget target{&visit};
    FT_Raster_Params params{};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = forward_spans;
    params.user = &target;
    params.clip_box = FT_BBox{0, 0, static_cast<FT_Pos>(width), static_cast<FT_Pos>(height)};
    FT_Outline_Render(parts_->library, &outline, &params);
}

} // namespace ruvo
