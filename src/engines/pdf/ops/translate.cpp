// A PDF, Markdown or text file in another language, by the assistant model.

#include "core/json_options.h"
#include "engines/pdf/ai/languages.h"
#include "engines/pdf/ai/translate_text.h"
#include "engines/pdf/ops/run.h"
#include "engines/pdf/pdf_options.h"
#include "fs/text_file.h"

namespace ruvo
{
TranslateOp TranslateOp::read(const json_options::Fields& fields)
{
    return TranslateOp{json_options::read_text(fields.required("to"))};
}

void TranslateOp::check() const
{
    refuse_unknown_language(to);
}

PdfOutputs TranslateOp::run(const PdfRun& job) const
{
    const std::string translation = translate_text(job.input(), to, job.model_file, job.progress, job.stop);
    // The language's name is one of a fixed list, so it is safe in a file name.
    return {write_output(job, job.name(to), "txt",
                         [&](const std::filesystem::path& out) { write_text_file(out, translation); })};
}

} // namespace ruvo
