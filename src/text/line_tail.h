#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo
{

// Splits a byte stream into lines ("\n" or "\r\n") and keeps only the last few,
// so memory stays bounded however much a program prints. Lines are kept as valid
// UTF-8 (bad bytes become U+FFFD) and cut at max_line_bytes.
class LineTail
{
  public:
    explicit LineTail(std::size_t keep, std::function<void(std::string_view)> on_line = {});

    void feed(std::string_view bytes);
    // Ends the stream: a last line without a line end still counts.
    void finish();
    std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }

    static constexpr std::size_t max_line_bytes = 4096;

  private:
    void end_line();

    std::size_t keep_;
    std::function<void(std::string_view)> on_line_;
    std::deque<std::string> lines_;
    std::string current_;
    bool has_partial_ = false;
};

} // namespace ruvo
