#pragma once
// Bringing pictures whose file carries a colour profile into sRGB, the colour space
// every viewer assumes for a picture without one, through Little CMS. Pictures
// without a profile, or whose profile already is sRGB, are left as they are.

#include <cstdint>
#include <memory>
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

// Turns rows of 8-bit CMYK into 8-bit sRGB through the picture's CMYK profile.
class CmykToSrgb
{
  public:
    // Nothing when `profile` is not a readable CMYK profile. `inverted` is true for
    // Adobe's CMYK, where 255 means no ink.
    static std::unique_ptr<CmykToSrgb> from_profile(std::span<const std::uint8_t> profile, bool inverted);
    ~CmykToSrgb();
    CmykToSrgb(const CmykToSrgb&) = delete;
    CmykToSrgb& operator=(const CmykToSrgb&) = delete;

    // `pixels` CMYK pixels (4 bytes each) into RGB pixels (3 bytes each).
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t pixels) const;

  private:
    explicit CmykToSrgb(void* transform) : transform_(transform) {}
    void* transform_;
};

} // namespace ruvo
