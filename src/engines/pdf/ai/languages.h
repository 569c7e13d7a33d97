#pragma once
// The languages the assistant model translates into, by their English names. The name
// is both what the user picks and the word put into the model's prompt.

#include <array>
#include <string_view>

namespace ruvo
{

inline constexpr std::array<std::string_view, 20> TRANSLATION_LANGUAGES{
    "Amharic", "Arabic",     "Chinese", "Dutch",    "English",   "French",    "German",
    "Hindi",   "Indonesian", "Italian", "Japanese", "Korean",    "Polish",    "Portuguese",
    "Russian", "Spanish",    "Swahili", "Turkish",  "Ukrainian", "Vietnamese"};

// Exactly one of the names, letter case included.
bool is_translation_language(std::string_view name);

// Throws EngineError::InvalidOptions "choose a language from the list" for any other name.
void refuse_unknown_language(std::string_view name);

} // namespace ruvo
