/*
 * Checks a picture's layout against an encoder's accepted list by linear search, throwing when
 * none matches, as with an empty list.
 */
#include "picture/encode/pixel_rows.h"

#include <algorithm>
#include <string>

namespace ruvo
{

void require_layout(const Picture& picture, std::initializer_list<PixelLayout> layouts, const char* encoder)
{
    if (std::find(layouts.begin(), layouts.end(), picture.layout) == layouts.end())
        throw std::logic_error(std::string(encoder) + " encoder was handed a picture of the wrong layout");
}

} // namespace ruvo
