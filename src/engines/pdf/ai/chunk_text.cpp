/*
 * Splits text into chunks by filling one pending buffer. The text is decoded to code points and
 * cut at blank lines. Each paragraph joins the buffer if it fits, and one longer than the maximum
 * is fed in word by word. A flush trims the buffer, encodes it as UTF-8 and stores it as a chunk,
 * so finish() must come last to bring out the rest.
 */
#include "engines/pdf/ai/chunk_text.h"

#include "text/utf8.h"

namespace ruvo
{
namespace
{

// Works in code points so that every length is a count of characters.
class Chunker
{
  public:
    explicit Chunker(std::size_t max_chars) : max_(max_chars) {}

    void paragraph(std::u32string_view text)
    {
        // The 2 is the blank line added after a paragraph. With a maximum of 10, "abcd" leaves 6
        // pending, so a paragraph of 2 still fits (6 + 2 + 2) and one of 3 starts a new chunk.
        if (current_.size() + text.size() + 2 > max_) flush();
        if (text.size() > max_) {
            // The check above has already flushed here, so the words start in an empty buffer.
            words(text);
            return;
        }
        current_.append(text);
        current_.append(U"\n\n");
    }

    std::vector<std::string> finish()
    {
        flush();
        return std::move(chunks_);
    }

  private:
    void words(std::u32string_view text)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && is_white_space(text[at]))
                ++at;
            std::size_t end = at;
            while (end < text.size() && !is_white_space(text[end]))
                ++end;
            if (end == at) break;
            const std::u32string_view word = text.substr(at, end - at);
            // A word over the maximum is still appended whole, after the flush.
            if (current_.size() + word.size() + 1 > max_) flush();
            current_.append(word);
            current_.push_back(U' ');
            at = end;
        }
    }

    void flush()
    {
        std::size_t begin = 0;
        std::size_t end = current_.size();
        while (begin < end && is_white_space(current_[begin]))
            ++begin;
        while (end > begin && is_white_space(current_[end - 1]))
            --end;
        // White space alone adds no chunk, so flushing an empty buffer is harmless.
        if (begin < end) {
            std::string chunk;
            for (std::size_t i = begin; i < end; ++i)
                append_utf8(chunk, current_[i]);
            chunks_.push_back(std::move(chunk));
        }
        current_.clear();
    }

    std::size_t max_;
    std::u32string current_;
    std::vector<std::string> chunks_;
};

} // namespace

std::vector<std::string> chunk_text(std::string_view text, std::size_t max_chars)
{
    const std::u32string codes = decode_utf8(text);
    const std::u32string_view all = codes;
    Chunker chunker(max_chars);
    std::size_t start = 0;
    for (std::size_t blank = all.find(U"\n\n"); blank != std::u32string_view::npos; blank = all.find(U"\n\n", start)) {
        chunker.paragraph(all.substr(start, blank - start));
        start = blank + 2;
    }
    // The tail after the last blank line, or the whole text when there is none.
    chunker.paragraph(all.substr(start));
    return chunker.finish();
}

} // namespace ruvo
