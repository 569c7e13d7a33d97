/*
 * Turns a file or a span of bytes into a decoded picture, converted to sRGB when it carries a
 * colour profile. The format is sought in the bytes first and in the extension second, and the
 * matching decoder then runs. Files loaded from a path with an AVIF or HEIF extension skip that
 * search and go straight to those two decoders.
 */
#include "picture/decode/load_picture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/error.h"
#include "picture/colour/to_srgb.h"
#include "picture/decode/codecs.h"
#include "picture/decode/picture_format.h"
#include "text/ascii.h"

namespace ruvo
{
namespace
{

// Reads until the end instead of asking for the size first, so a source that states no size still
// loads.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EngineError::io(errno);
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before it delivered anything, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
            const int code = errno;
            ::close(fd);
            throw EngineError::io(code);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

// Wraps the result of decoders that answer with pixels alone.
DecodedPicture plain(Picture picture)
{
    return {std::move(picture), Orientation::Normal, std::nullopt, {}};
}

DecodedPicture in_srgb(DecodedPicture decoded)
{
    if (!decoded.colour_profile.empty()) convert_to_srgb(decoded.picture, decoded.colour_profile);
    // Cleared once used, so that the profile cannot be applied to the converted pixels a second
    // time.
    decoded.colour_profile.clear();
    return decoded;
}

DecodedPicture decode_as(PictureFormat format, Bytes bytes, const DecodeOptions& options)
{
    switch (format) {
    case PictureFormat::Jpeg:
        return decode_jpeg(bytes, options);
    case PictureFormat::Png:
        return decode_png(bytes, options);
    case PictureFormat::Webp:
        return decode_webp(bytes, options);
    case PictureFormat::Tiff:
        return decode_tiff(bytes);
    case PictureFormat::Gif:
        return plain(decode_gif(bytes));
    case PictureFormat::Bmp:
        return plain(read_bmp(bytes));
    case PictureFormat::Ico:
        return plain(read_ico(bytes));
    case PictureFormat::Avif:
        return decode_avif(bytes);
    case PictureFormat::Heif:
        return decode_heif(bytes, options.auto_orient);
    }
    // Reached only by a value that has no case above. The switch has no default, which lets a
    // compiler warn when a new format is left out.
    throw EngineError::unsupported("the file is not a picture format the image tools read");
}

} // namespace

std::string lower_extension(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A name whose only dot is its first character has no extension.
    if (dot == std::string::npos || dot == 0) return "";
    // Only the last dot counts: "a.tar.JPG" gives "jpg", and a name ending in a dot gives an empty
    // string.
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = ascii_lower(c);
    return extension;
}

DecodedPicture decode_picture(std::span<const std::uint8_t> bytes, std::string_view extension,
                              const DecodeOptions& options)
{
    auto format = sniff_picture_format(bytes);
    // The extension is asked only when the bytes settle nothing, so recognised content wins over a
    // wrong name.
    if (!format) format = format_from_extension(extension, bytes);
    if (!format) throw EngineError::unsupported("the file is not a picture format the image tools read");
    DecodedPicture decoded = decode_as(*format, bytes, options);
    // Not every decoder is given the options, decode_tiff for one, so EXIF the caller did not ask
    // for is dropped here whichever decoder ran.
    if (!options.read_exif) decoded.exif.reset();
    return in_srgb(std::move(decoded));
}

DecodedPicture load_picture_file(const std::filesystem::path& path, const DecodeOptions& options)
{
    const std::vector<std::uint8_t> bytes = read_whole_file(path);
    const std::string extension = lower_extension(path);
    if (extension == "avif" || extension == "heic" || extension == "heif") {
        // These containers are read by their name, never by their first bytes.
        try {
            // The extension only leads here; the brand in the bytes picks the decoder, so an AVIF
            // file named .heic can still reach decode_avif.
            if (has_avif_brand(bytes)) return in_srgb(decode_avif(bytes));
            return in_srgb(decode_heif(bytes, options.auto_orient));
        } catch (const EngineError& error) {
            // Only an Unsupported error is replaced by one that names the file, which drops the
            // decoder's own message; other kinds go up unchanged.
            if (error.kind() != EngineError::Kind::Unsupported) throw;
            throw EngineError::unsupported("could not read " + display_path(path));
        }
    }
    return decode_picture(bytes, extension, options);
}

} // namespace ruvo
