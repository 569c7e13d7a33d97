#pragma once

#include <string>

#include "picture/picture.h"

namespace ruvo
{

// A TIFF file of an 8-bit RGB or RGBA picture with libtiff's default settings (no
// compression, strips of about 8 KiB); the alpha of an RGBA picture is stored as
// unassociated alpha. Throws EngineError::Message with libtiff's text.
std::string encode_tiff(const Picture& picture);

} // namespace ruvo
