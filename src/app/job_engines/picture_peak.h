#pragma once
// The most memory the work on one picture holds at once, reckoned from the size its
// file's header declares and from what the options ask, step by step as the image
// pipeline runs:
//   - the decoded picture, at four channels and the declared depth (the header tells
//     the depth, not the channels), and what the decoder holds beside it meanwhile;
//   - for an output format written at 8 bits, its 8-bit copy, made at once and the
//     deeper picture freed;
//   - what each step the options turn on holds (reckon_image_steps, image_steps.h);
//   - the encoder: the picture it reads and its own working memory per pixel written
//     (the format's row, image_formats.h).
// Memory that depends on the content, such as what libwebp takes to pack an alpha
// channel that varies from pixel to pixel, is not counted: the worker's own memory
// limit ends such a job with the memory message.

#include <cstdint>
#include <optional>

#include "engines/capture/picture_header.h"
#include "engines/image/image_options.h"

namespace ruvo
{

// The peak in bytes; UINT64_MAX when it does not fit. `logo` is the declared size of the
// logo a logo watermark draws.
std::uint64_t picture_work_peak_bytes(const DeclaredSize& size, const ImageOptions& options,
                                      const std::optional<DeclaredSize>& logo = std::nullopt);

} // namespace ruvo
