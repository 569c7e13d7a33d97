/*
 * Keeps a running maximum of the bytes held while a picture changes size and depth step by step: a
 * replacement is first counted beside the picture it replaces, and only then becomes the current
 * one.
 */
#include "engines/image/peak_reckoning.h"

#include <algorithm>

namespace ruvo
{
namespace
{

constexpr std::uint64_t kChannels = 4;

} // namespace

PeakReckoning::PeakReckoning(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes)
    : width_(width), height_(height), sample_bytes_(sample_bytes)
{
    peak_ = picture_bytes();
}

std::uint64_t PeakReckoning::picture_bytes(std::uint64_t width, std::uint64_t height) const
{
    return width * height * kChannels * sample_bytes_;
}

std::uint64_t PeakReckoning::eight_bit_bytes() const
{
    return pixels() * kChannels;
}

void PeakReckoning::beside(std::uint64_t extra)
{
    peak_ = std::max(peak_, picture_bytes() + extra);
}

void PeakReckoning::becomes(std::uint64_t width, std::uint64_t height, std::uint64_t extra)
{
    replace_with(width, height, sample_bytes_, extra);
}

void PeakReckoning::becomes_eight_bit(std::uint64_t width, std::uint64_t height, std::uint64_t extra)
{
    replace_with(width, height, 1, extra);
}

void PeakReckoning::replace_with(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes,
                                 std::uint64_t extra)
{
    // Must run before the three assignments, because the old and the new picture exist together:
    // 100 x 100 at 2 bytes a sample (80,000) becoming 8-bit (40,000) counts 120,000.
    beside(width * height * kChannels * sample_bytes + extra);
    width_ = width;
    height_ = height;
    sample_bytes_ = sample_bytes;
}

} // namespace ruvo
