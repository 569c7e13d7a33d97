/*
 * Drives ImageMagick and avifdec as separate programs to make and measure pictures, and builds one
 * JPEG variant in memory. Measurements come back as text that the tool prints through an fx
 * expression. Alpha is returned as that text, while grey levels are parsed into numbers through
 * one shared helper.
 */
#include "support/picture_tools.h"

namespace ruvo::testing
{

std::filesystem::path magick(const std::vector<std::string>& args)
{
    checked_tool("convert", args);
    return args.back();
}

std::string identify(const std::filesystem::path& picture, const std::string& format)
{
    // The "[0]" suffix picks the first frame, so an animation yields one answer instead of one per
    // frame.
    return checked_tool("identify", {"-format", format, picture.string() + "[0]"});
}

std::string alpha_range(const std::filesystem::path& picture)
{
    std::filesystem::path readable = picture;
    // ImageMagick 6 reads AVIF without its alpha: let libavif's own tool decode it.
    if (picture.extension() == ".avif") {
        readable = picture;
        // The suffix is added, not swapped: "a.avif" decodes to "a.avif.png" beside the original.
        readable += ".png";
        checked_tool("avifdec", {picture.string(), readable.string()});
    }
    // fx levels run from 0 to 1; adding 0.5 before int() rounds to nearest, so 0.5 becomes 128.
    return identify(readable, "%[fx:int(255*minima.a+0.5)] %[fx:int(255*maxima.a+0.5)]");
}

std::string with_exif_orientation(const std::string& jpeg, unsigned value)
{
    // "Exif\0\0", then a TIFF header "II*\0" with its directory at 8: one entry, tag 0x0112,
    // type SHORT, count 1, the value, and no next directory.
    static constexpr char header[] = "Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0";
    // The explicit length keeps the embedded zero bytes and drops only the literal's own
    // terminator.
    std::string exif(header, sizeof header - 1);
    exif += static_cast<char>(value);
    exif += std::string(7, '\0');
    // The segment length counts its own two bytes but not the marker: 24 + 1 + 7 bytes of content
    // give 34, written high byte first as 00 22.
    const std::size_t length = exif.size() + 2;
    std::string segment("\xFF\xE1", 2);
    segment += static_cast<char>(length >> 8);
    segment += static_cast<char>(length & 0xFF);
    return jpeg.substr(0, 2) + segment + exif + jpeg.substr(2);
}

namespace
{

double grey_level_in(const std::filesystem::path& picture, const std::string& crop, const std::string& which)
{
    return std::stod(checked_tool("convert", {picture.string(), "-crop", crop, "+repage", "-colorspace", "gray",
                                              "-format", "%[fx:" + which + "]", "info:"}));
}

} // namespace

double brightest_in(const std::filesystem::path& picture, const std::string& crop)
{
    return grey_level_in(picture, crop, "maxima");
}

double darkest_in(const std::filesystem::path& picture, const std::string& crop)
{
    return grey_level_in(picture, crop, "minima");
}

} // namespace ruvo::testing
