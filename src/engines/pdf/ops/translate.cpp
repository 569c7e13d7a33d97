// The PDF's text in another language, by the assistant model.

#include <algorithm>
#include <array>
#include <string_view>

#include "core/json_options.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"

namespace ruvo
{
namespace
{

constexpr std::array<std::string_view, 20> kTranslationLanguages{
    "Amharic", "Arabic",     "Chinese", "Dutch",    "English",   "French",    "German",
    "Hindi",   "Indonesian", "Italian", "Japanese", "Korean",    "Polish",    "Portuguese",
    "Russian", "Spanish",    "Swahili", "Turkish",  "Ukrainian", "Vietnamese"};

} // namespace

TranslateOp TranslateOp::read(const json_options::Fields& fields)
{
    return TranslateOp{json_options::read_text(fields.required("to"))};
}

void TranslateOp::check() const
{
    if (std::find(kTranslationLanguages.begin(), kTranslationLanguages.end(), to) == kTranslationLanguages.end())
        pdf_rules::refuse("choose a language from the list");
}

PdfOutputs TranslateOp::run(const PdfRun&) const
{
    throw_not_available(name);
}

} // namespace ruvo
