/*
 * Checks a language name by exact lookup in the fixed list and turns a miss into an
 * invalid-options error.
 */
#include "engines/pdf/ai/languages.h"

#include <algorithm>

#include "core/error.h"

namespace ruvo
{

bool is_translation_language(std::string_view name)
{
    return std::find(TRANSLATION_LANGUAGES.begin(), TRANSLATION_LANGUAGES.end(), name) != TRANSLATION_LANGUAGES.end();
}

void refuse_unknown_language(std::string_view name)
{
    if (!is_translation_language(name)) throw EngineError::invalid_options("choose a language from the list");
}

} // namespace ruvo
