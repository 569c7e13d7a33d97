/*
 * Incoming chunks may break anywhere, so current_ and has_partial_ carry an unfinished line from
 * one feed to the next until a newline or finish ends it.
 */
#include "text/line_tail.h"

#include "text/utf8.h"

namespace ruvo
{

LineTail::LineTail(std::size_t keep, std::function<void(std::string_view)> on_line)
    : keep_(keep), on_line_(std::move(on_line))
{
}

void LineTail::feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        // Bytes past the limit are dropped, but the search for the newline goes on, so an overlong
        // line still ends as one line.
        if (current_.size() < max_line_bytes) {
            current_.append(piece.substr(0, max_line_bytes - current_.size()));
        }
        has_partial_ = true;
        if (newline == std::string_view::npos) return;
        end_line();
        bytes.remove_prefix(newline + 1);
    }
}

void LineTail::finish()
{
    if (has_partial_) end_line();
}

void LineTail::end_line()
{
    // Checked only at the line's end, because "\r" and "\n" may arrive in separate chunks.
    if (!current_.empty() && current_.back() == '\r') current_.pop_back();
    std::string line = valid_utf8(current_);
    current_.clear();
    has_partial_ = false;
    if (on_line_) on_line_(line);
    // Must come before the size check: with keep_ at 0 that would pop from an empty deque.
    if (keep_ == 0) return;
    if (lines_.size() == keep_) lines_.pop_front();
    lines_.push_back(std::move(line));
}

} // namespace ruvo
