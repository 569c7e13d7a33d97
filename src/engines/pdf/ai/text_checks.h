#pragma once
// What a text must be for the on-device model to work on it.

#include <cstddef>
#include <string_view>

namespace ruvo
{

// Characters here are Unicode scalar values.
inline constexpr std::size_t kAiMinChars = 20;
inline constexpr std::size_t kAiMaxChars = 600'000;

// EngineError::Unsupported when the text holds fewer than 20 characters besides the
// white space around it (a scanned PDF without a text layer), or more than 600,000 in all.
void check_ai_text(std::string_view text);
// The refusal of a text over 600,000 characters.
[[noreturn]] void refuse_too_long_text();

} // namespace ruvo
