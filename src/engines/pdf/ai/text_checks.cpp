/*
 * Rejects text that is too short or too long for the model, counting decoded characters rather
 * than bytes.
 */
#include "engines/pdf/ai/text_checks.h"

#include <string>

#include "core/error.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

// About 2,000 characters a page.
constexpr int kAiMaxPages = 300;

std::size_t scalar_count(std::string_view text)
{
    return decode_utf8(text).size();
}

} // namespace

void check_ai_text(std::string_view text)
{
    // The minimum ignores surrounding white space, so blank pages do not count as text. The
    // maximum below counts everything.
    if (scalar_count(trim_space(text)) < kAiMinChars)
        throw EngineError::unsupported(
            "there is (almost) no text to work with. A scanned PDF needs Make searchable (OCR) first.");
    if (scalar_count(text) > kAiMaxChars) refuse_too_long_text();
}

void refuse_too_long_text()
{
    throw EngineError::unsupported("this document is too long for the on-device AI (up to about " +
                                   std::to_string(kAiMaxPages) + " pages)");
}

} // namespace ruvo
