#pragma once
// Colour pictures whose every pixel is grey, as many scans and text pages are: written
// as grey, their files hold a third of the samples and decode to the same pixels.

#include <optional>

#include "picture/picture.h"

namespace ruvo
{

// The picture in the grey layout of its own depth when every pixel is grey (red, green
// and blue equal), with alpha only when some pixel is less than opaque; a grey picture
// whose every pixel is opaque loses its alpha. Nothing when some pixel has colour, when
// the picture already is in that form, or for float pictures.
std::optional<Picture> grey_form(const Picture& picture);

} // namespace ruvo
