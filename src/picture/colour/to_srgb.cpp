#include "picture/colour/to_srgb.h"

#include <lcms2.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "picture/transform/split_rows.h"

namespace ruvo
{
namespace
{

struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

struct CurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using Curve = std::unique_ptr<cmsToneCurve, CurveFreer>;

struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

Profile open_profile(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) return nullptr;
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

// sRGB's tone curve: IEC 61966-2-1's piecewise curve as an ICC parametric curve.
Curve srgb_curve()
{
    const cmsFloat64Number params[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return Curve(cmsBuildParametricToneCurve(nullptr, 4, params));
}

Profile srgb_grey_profile()
{
    const Curve curve = srgb_curve();
    return Profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
}

bool curve_matches(const cmsToneCurve* a, const cmsToneCurve* b)
{
    if (a == nullptr || b == nullptr) return false;
    for (int i = 0; i <= 32; ++i) {
        const float v = static_cast<float>(i) / 32;
        if (std::fabs(cmsEvalToneCurveFloat(a, v) - cmsEvalToneCurveFloat(b, v)) > 0.002f) return false;
    }
    return true;
}

bool colorant_matches(const cmsCIEXYZ* a, const cmsCIEXYZ* b)
{
    constexpr double kTolerance = 0.002;
    return a != nullptr && b != nullptr && std::fabs(a->X - b->X) < kTolerance && std::fabs(a->Y - b->Y) < kTolerance &&
           std::fabs(a->Z - b->Z) < kTolerance;
}

// True when the profile states the same colours as the target: the same colorants and
// tone curves, whatever its name or version. Most phone and camera pictures carry
// such a profile, and their pixels need no conversion.
bool same_as(void* profile, void* target, bool grey)
{
    if (!cmsIsMatrixShaper(profile)) return false;
    if (grey) {
        return curve_matches(static_cast<const cmsToneCurve*>(cmsReadTag(profile, cmsSigGrayTRCTag)),
                             static_cast<const cmsToneCurve*>(cmsReadTag(target, cmsSigGrayTRCTag)));
    }
    constexpr std::array<cmsTagSignature, 3> kColorants{cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                                        cmsSigBlueColorantTag};
    constexpr std::array<cmsTagSignature, 3> kCurves{cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!colorant_matches(static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, kColorants[i])),
                              static_cast<const cmsCIEXYZ*>(cmsReadTag(target, kColorants[i]))) ||
            !curve_matches(static_cast<const cmsToneCurve*>(cmsReadTag(profile, kCurves[i])),
                           static_cast<const cmsToneCurve*>(cmsReadTag(target, kCurves[i]))))
            return false;
    }
    return true;
}

cmsUInt32Number lcms_format(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Grey8:
        return TYPE_GRAY_8;
    case PixelLayout::GreyAlpha8:
        return TYPE_GRAYA_8;
    case PixelLayout::Rgb8:
        return TYPE_RGB_8;
    case PixelLayout::Rgba8:
        return TYPE_RGBA_8;
    case PixelLayout::Grey16:
        return TYPE_GRAY_16;
    case PixelLayout::GreyAlpha16:
        return TYPE_GRAYA_16;
    case PixelLayout::Rgb16:
        return TYPE_RGB_16;
    case PixelLayout::Rgba16:
        return TYPE_RGBA_16;
    case PixelLayout::RgbF32:
        return TYPE_RGB_FLT;
    case PixelLayout::RgbaF32:
        return TYPE_RGBA_FLT;
    }
    return TYPE_RGBA_8;
}

bool is_grey(PixelLayout layout)
{
    return layout == PixelLayout::Grey8 || layout == PixelLayout::GreyAlpha8 || layout == PixelLayout::Grey16 ||
           layout == PixelLayout::GreyAlpha16;
}

// RGB and grey profiles: relative colorimetric, libvips' default; matrix profiles
// (nearly every RGB one) treat all intents alike.
constexpr cmsUInt32Number kIntent = INTENT_RELATIVE_COLORIMETRIC;

// Printing profiles: perceptual with black-point compensation, as ImageMagick's
// `-black-point-compensation -profile sRGB` converts them. A colorimetric table (which
// Ghostscript's default CMYK profile has) maps full ink to the paper's darkest ink, a dark
// grey far above sRGB's black: relative colorimetric alone left the darkest pixels at a
// luma of about 40 where the source had under 10.
constexpr cmsUInt32Number kCmykIntent = INTENT_PERCEPTUAL;
constexpr cmsUInt32Number kCmykFlags = cmsFLAGS_BLACKPOINTCOMPENSATION;

// The chromaticities of the H.273 colour primaries code points a profile can state:
// red, green, blue and white.
std::optional<std::array<cmsCIExyY, 4>> primaries_of(int code)
{
    const auto set = [](double rx, double ry, double gx, double gy, double bx, double by, double wx, double wy) {
        return std::array<cmsCIExyY, 4>{cmsCIExyY{rx, ry, 1}, cmsCIExyY{gx, gy, 1}, cmsCIExyY{bx, by, 1},
                                        cmsCIExyY{wx, wy, 1}};
    };
    switch (code) {
    case 1: // BT.709, sRGB's own
        return set(0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290);
    case 4: // BT.470 System M
        return set(0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.310, 0.316);
    case 5: // BT.470 System B, G (PAL)
        return set(0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.3290);
    case 6: // BT.601 (SMPTE 170M)
    case 7: // SMPTE 240M
        return set(0.630, 0.340, 0.310, 0.595, 0.155, 0.070, 0.3127, 0.3290);
    case 9: // BT.2020
        return set(0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290);
    case 11: // DCI-P3 (SMPTE RP 431-2)
        return set(0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351);
    case 12: // Display P3 (SMPTE EG 432-1)
        return set(0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290);
    default:
        return std::nullopt;
    }
}

// The tone curve of an H.273 transfer characteristics code point; nothing for PQ, HLG
// and the codes no curve describes. The video curves (BT.709, BT.601, BT.2020) are
// shown as sRGB's, as picture viewers do.
Curve curve_of(int code)
{
    switch (code) {
    case 1:
    case 2: // unspecified
    case 6:
    case 13: // sRGB
    case 14:
    case 15:
        return srgb_curve();
    case 4: // gamma 2.2
        return Curve(cmsBuildGamma(nullptr, 2.2));
    case 5: // gamma 2.8
        return Curve(cmsBuildGamma(nullptr, 2.8));
    case 8: // linear
        return Curve(cmsBuildGamma(nullptr, 1.0));
    default:
        return nullptr;
    }
}

} // namespace

void convert_to_srgb(Picture& picture, std::span<const std::uint8_t> profile_bytes)
{
    const Profile source = open_profile(profile_bytes);
    if (!source) return;
    const bool grey = is_grey(picture.layout);
    if (cmsGetColorSpace(source.get()) != (grey ? cmsSigGrayData : cmsSigRgbData)) return;
    const Profile target(grey ? srgb_grey_profile() : Profile(cmsCreate_sRGBProfile()));
    if (!target || same_as(source.get(), target.get(), grey)) return;
    const cmsUInt32Number format = lcms_format(picture.layout);
    const Transform transform(
        cmsCreateTransform(source.get(), format, target.get(), format, kIntent, cmsFLAGS_COPY_ALPHA));
    if (!transform) return;
    auto* samples = std::visit([](auto& v) { return static_cast<void*>(v.data()); }, picture.samples);
    const std::size_t row_bytes = picture.row_samples() * T_BYTES(format);
    split_rows(picture.height, std::uint64_t{picture.width} * picture.height * 8,
               [&](std::uint32_t begin, std::uint32_t end) {
                   auto* first = static_cast<std::uint8_t*>(samples) + row_bytes * begin;
                   // In place: lcms reads each pixel before it writes it back, in the same format.
                   cmsDoTransform(transform.get(), first, first, picture.width * (end - begin));
               });
}

namespace
{

std::vector<std::uint8_t> profile_bytes(void* profile)
{
    cmsUInt32Number size = 0;
    if (profile == nullptr || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
    return bytes;
}

std::vector<std::uint8_t> rgb_profile(const std::array<cmsCIExyY, 4>& chromaticities, const cmsToneCurve* curve)
{
    const cmsCIExyYTRIPLE triple{chromaticities[0], chromaticities[1], chromaticities[2]};
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    const Profile profile(cmsCreateRGBProfile(&chromaticities[3], &triple, curves));
    return profile_bytes(profile.get());
}

bool near_srgb(const std::array<cmsCIExyY, 4>& chromaticities)
{
    const auto srgb = *primaries_of(1);
    for (std::size_t i = 0; i < 4; ++i) {
        if (std::fabs(chromaticities[i].x - srgb[i].x) > 0.001 || std::fabs(chromaticities[i].y - srgb[i].y) > 0.001)
            return false;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> profile_for_png_gamma(double file_gamma, const std::optional<Chromaticities>& chromaticities,
                                                bool grey)
{
    if (!(file_gamma > 0) || !std::isfinite(file_gamma)) return {};
    // Writers store sRGB's gamma as 0.45455 (or near it): those pictures are meant as
    // sRGB, curve and all.
    const bool srgb_gamma = std::fabs(file_gamma * 2.2 - 1) < 0.05;
    std::array<cmsCIExyY, 4> primaries = *primaries_of(1);
    if (chromaticities && !grey) {
        const Chromaticities& c = *chromaticities;
        primaries = {cmsCIExyY{c.red_x, c.red_y, 1}, cmsCIExyY{c.green_x, c.green_y, 1},
                     cmsCIExyY{c.blue_x, c.blue_y, 1}, cmsCIExyY{c.white_x, c.white_y, 1}};
    }
    if (srgb_gamma && (grey || near_srgb(primaries))) return {};
    const Curve curve = srgb_gamma ? srgb_curve() : Curve(cmsBuildGamma(nullptr, 1 / file_gamma));
    if (!curve) return {};
    if (grey) {
        // sRGB grey's own white, so only the tone curve changes.
        const Profile profile(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
        return profile_bytes(profile.get());
    }
    auto bytes = rgb_profile(primaries, curve.get());
    // A cHRM chunk whose primaries make no profile leaves the gamma with sRGB's primaries.
    if (bytes.empty() && chromaticities) bytes = rgb_profile(*primaries_of(1), curve.get());
    return bytes;
}

std::vector<std::uint8_t> profile_for_code_points(int primaries, int transfer)
{
    const bool srgb_primaries = primaries == 1 || primaries == 2;
    const bool srgb_transfer =
        transfer == 1 || transfer == 2 || transfer == 6 || transfer == 13 || transfer == 14 || transfer == 15;
    if (srgb_primaries && srgb_transfer) return {};
    const auto chromaticities = primaries_of(srgb_primaries ? 1 : primaries);
    const Curve curve = curve_of(transfer);
    if (!chromaticities || !curve) return {};
    return rgb_profile(*chromaticities, curve.get());
}

std::unique_ptr<CmykToSrgb> CmykToSrgb::from_profile(std::span<const std::uint8_t> profile_bytes, CmykForm form)
{
    const Profile source = open_profile(profile_bytes);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigCmykData) return nullptr;
    const Profile target(cmsCreate_sRGBProfile());
    if (!target) return nullptr;
    const cmsUInt32Number bytes = form.deep ? 2 : 1;
    const cmsUInt32Number extra = form.alpha ? 1 : 0;
    const cmsUInt32Number ink =
        COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(bytes) | EXTRA_SH(extra) | FLAVOR_SH(form.inverted ? 1 : 0);
    const cmsUInt32Number rgb = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(bytes) | EXTRA_SH(extra);
    void* transform = cmsCreateTransform(source.get(), ink, target.get(), rgb, kCmykIntent,
                                         kCmykFlags | (form.alpha ? cmsFLAGS_COPY_ALPHA : 0));
    if (transform == nullptr) return nullptr;
    return std::unique_ptr<CmykToSrgb>(new CmykToSrgb(transform, form));
}

std::unique_ptr<CmykToSrgb> CmykToSrgb::without_profile(CmykForm form)
{
    return std::unique_ptr<CmykToSrgb>(new CmykToSrgb(nullptr, form));
}

CmykToSrgb::~CmykToSrgb()
{
    if (transform_ != nullptr) cmsDeleteTransform(transform_);
}

namespace
{

// Each colour is the paper's white less its own ink and the black.
template <typename T> void take_inks_off(const T* cmyk, T* rgb, std::size_t pixels, CmykForm form)
{
    constexpr std::uint64_t kTop = std::numeric_limits<T>::max();
    const int in = form.alpha ? 5 : 4;
    const int out = form.alpha ? 4 : 3;
    for (std::size_t x = 0; x < pixels; ++x) {
        const T* ink = cmyk + x * in;
        T* pixel = rgb + x * out;
        const std::uint64_t k = form.inverted ? ink[3] : kTop - ink[3];
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t v = form.inverted ? ink[c] : kTop - ink[c];
            pixel[c] = static_cast<T>((v * k + kTop / 2) / kTop);
        }
        if (form.alpha) pixel[3] = ink[4];
    }
}

} // namespace

void CmykToSrgb::convert(const void* cmyk, void* rgb, std::size_t pixels) const
{
    if (transform_ != nullptr)
        cmsDoTransform(transform_, cmyk, rgb, static_cast<cmsUInt32Number>(pixels));
    else if (form_.deep)
        take_inks_off(static_cast<const std::uint16_t*>(cmyk), static_cast<std::uint16_t*>(rgb), pixels, form_);
    else
        take_inks_off(static_cast<const std::uint8_t*>(cmyk), static_cast<std::uint8_t*>(rgb), pixels, form_);
}

} // namespace ruvo
