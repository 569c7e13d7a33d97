// Icon files: a directory of images, each a PNG file or a bitmap without its file
// header. Only the one chosen_ico_image names is read.

#include <algorithm>
#include <iterator>

#include "picture/decode/dib_read.h"
#include "picture/decode/ico_directory.h"
#include "picture/decode/le_reader.h"

namespace ruvo
{

Picture read_ico(Bytes bytes)
{
    const LeReader in(bytes, "ICO");
    const IcoImagePlace place = chosen_ico_image(bytes);
    if (!in.has(place.offset, place.size)) throw decode_error("ICO", "an image lies outside the file");
    const Bytes image = in.from(place.offset).first(static_cast<std::size_t>(place.size));
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (image.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), image.begin()))
        return decode_png(image, {}).picture;
    return read_dib({image, std::nullopt, true, "ICO"});
}

} // namespace ruvo
