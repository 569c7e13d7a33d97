#pragma once
// Which image of an icon file is read: its directory lists several, each a PNG file or
// a bitmap without its file header, with sizes that need not be those of the images.

#include <cstdint>

#include "picture/decode/codecs.h"

namespace ruvo
{

struct IcoImagePlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Where the image lies that an icon file is read as: the largest its directory lists,
// then the deepest. Needs only the bytes up to the directory's end; throws the ICO
// decode error for a file that is no icon or whose directory is cut short.
IcoImagePlace chosen_ico_image(Bytes bytes);

} // namespace ruvo
