#pragma once
// The most memory the work on one picture holds at once, reckoned ahead of the work from
// the pictures' declared sizes: the pipeline's pictures one after another, each at four
// channels, what the current one takes and the most taken at any moment so far.

#include <cstdint>

namespace ruvo
{

class PeakReckoning
{
  public:
    PeakReckoning(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes);

    std::uint64_t width() const { return width_; }
    std::uint64_t height() const { return height_; }
    std::uint64_t pixels() const { return width_ * height_; }
    std::uint64_t picture_bytes() const { return picture_bytes(width_, height_); }
    // A picture of the given size at the current depth.
    std::uint64_t picture_bytes(std::uint64_t width, std::uint64_t height) const;
    // The current picture at 8 bits a sample.
    std::uint64_t eight_bit_bytes() const;
    std::uint64_t peak() const { return peak_; }

    // `extra` bytes held beside the current picture for a moment.
    void beside(std::uint64_t extra);
    // The current picture becomes one of the given size, made beside it with `extra`
    // bytes of working memory.
    void becomes(std::uint64_t width, std::uint64_t height, std::uint64_t extra = 0);
    // The same at 8 bits a sample.
    void becomes_eight_bit(std::uint64_t width, std::uint64_t height, std::uint64_t extra = 0);

  private:
    std::uint64_t width_;
    std::uint64_t height_;
    std::uint64_t sample_bytes_;
    std::uint64_t peak_ = 0;

    void replace_with(std::uint64_t width, std::uint64_t height, std::uint64_t sample_bytes, std::uint64_t extra);
};

} // namespace ruvo
