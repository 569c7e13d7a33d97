#pragma once
// Bringing pictures whose file carries a colour profile into sRGB, the colour space
// every viewer assumes for a picture without one, through Little CMS. Pictures
// without a profile, or whose profile already is sRGB, are left as they are.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "picture/picture.h"

namespace ruvo
{

// Converts the colours of `picture` from the space its ICC `profile` describes into
// sRGB (grey pictures into grey with sRGB's tone curve), in place; alpha is kept.
// Does nothing when the profile cannot be read, describes other colours than the
// picture holds (a CMYK profile on RGB pixels), or is sRGB already.
void convert_to_srgb(Picture& picture, std::span<const std::uint8_t> profile);

// An ICC profile for the colours a video-style colour box (the code points of ITU-T
// H.273, as AVIF and HEIF files carry them) describes, or nothing when those colours
// are sRGB's, unspecified, or outside what a profile states (PQ and HLG pictures).
std::vector<std::uint8_t> profile_for_code_points(int primaries, int transfer);

// The white point and primaries (CIE x, y) a PNG's cHRM chunk states.
struct Chromaticities {
    double white_x, white_y, red_x, red_y, green_x, green_y, blue_x, blue_y;
};

// An ICC profile for the colours a PNG states with a gAMA chunk (`file_gamma`, the
// exponent that encoded the samples, 1/2.2 for sRGB's look) and, when it has one, a cHRM
// chunk, in place of a profile: a grey profile for `grey` pictures. Nothing when those
// colours are sRGB's (a gamma within 5 % of 1/2.2, as libpng counts them) or make no
// profile (a gamma of 0, primaries on a line).
std::vector<std::uint8_t> profile_for_png_gamma(double file_gamma, const std::optional<Chromaticities>& chromaticities,
                                                bool grey);

// How the CMYK samples of a row lie.
struct CmykForm {
    // Adobe's CMYK, where the top value means no ink.
    bool inverted = false;
    // 16 bits a sample rather than 8.
    bool deep = false;
    // A fifth sample, unassociated alpha, kept as the RGB pixel's alpha.
    bool alpha = false;
};

// Turns rows of CMYK into sRGB of the same depth: through the picture's CMYK profile,
// or, for a picture without one, by taking each ink off the white of the paper.
class CmykToSrgb
{
  public:
    // Nothing when `profile` is not a readable CMYK profile.
    static std::unique_ptr<CmykToSrgb> from_profile(std::span<const std::uint8_t> profile, CmykForm form);
    // 8-bit CMYK without alpha; `inverted` as in CmykForm.
    static std::unique_ptr<CmykToSrgb> from_profile(std::span<const std::uint8_t> profile, bool inverted)
    {
        return from_profile(profile, CmykForm{.inverted = inverted});
    }
    static std::unique_ptr<CmykToSrgb> without_profile(CmykForm form);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb&) = delete;
    CmykToSrgb& operator=(const CmykToSrgb&) = delete;

    // `pixels` CMYK pixels (4 or, with alpha, 5 samples each) into RGB pixels (3 or 4).
    void convert(const void* cmyk, void* rgb, std::size_t pixels) const;

  private:
    CmykToSrgb(void* transform, CmykForm form) : transform_(transform), form_(form) {}
    void* transform_;
    CmykForm form_;
};

} // namespace ruvo
