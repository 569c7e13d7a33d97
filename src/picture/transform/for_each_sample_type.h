#pragma once
// Runs a generic body with the sample type a picture's layout holds, so one template
// serves the 8-bit, 16-bit and float layouts alike.

#include <cstdint>

#include "picture/picture.h"

namespace ruvo
{

// body is called as body.template operator()<T>() with T one of std::uint8_t,
// std::uint16_t or float; its result is returned.
template <typename Body> decltype(auto) with_sample_type(PixelLayout layout, Body&& body)
{
    switch (layout_sample_type(layout)) {
    case SampleType::U8:
        return body.template operator()<std::uint8_t>();
    case SampleType::U16:
        return body.template operator()<std::uint16_t>();
    case SampleType::F32:
        break;
    }
    return body.template operator()<float>();
}

} // namespace ruvo
