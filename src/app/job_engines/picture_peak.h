#pragma once
// The most memory the work on one picture holds at once, reckoned from the size its
// file's header declares and from what the options ask, step by step as the image
// pipeline runs:
//   - the decoded picture, at four channels and the declared depth (the header tells
//     the depth, not the channels);
//   - for an output other than PNG, its 8-bit copy, made at once and the deeper
//     picture freed;
//   - a crop, a turn or a mirror: the new picture beside the one it is made from;
//   - a resize: the picture, the resampler's half-done picture and the result;
//   - the networks: their 8-bit copies of the picture, and an upscaled result;
//   - a logo watermark: the logo decoded at the size its header declares, and the
//     scaled mark made from it, beside the 8-bit picture;
//   - the encoder: the picture it reads and its own working memory per pixel written.
// A turn that only the file's EXIF asks for is not counted (the header reader does not
// read EXIF), nor memory that depends on the content, such as what libwebp takes to
// pack an alpha channel that varies from pixel to pixel: the worker's own memory limit
// ends such a job with the memory message.

#include <cstdint>
#include <optional>

#include "engines/capture/picture_header.h"
#include "engines/image/image_options.h"

namespace ruvo
{

// The encoder's working memory in bytes for each pixel written, beside the picture it
// reads (measured on 5000 × 5000 pictures with Debian 12's libraries).
std::uint64_t encoder_bytes_per_pixel(ImageFormat format);

// The peak in bytes; UINT64_MAX when it does not fit. `logo` is the declared size of the
// logo a logo watermark draws.
std::uint64_t picture_work_peak_bytes(const DeclaredSize& size, const ImageOptions& options,
                                      const std::optional<DeclaredSize>& logo = std::nullopt);

} // namespace ruvo
