// A scanned PDF made searchable, and its text on its own if asked.

#include "engines/pdf/ops/ocr.h"

#include <cstdio>

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "engines/programs/qpdf.h"
#include "fs/text_file.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

constexpr double kRenderShare = 0.15;
constexpr double kRecogniseShare = 0.8;

// "o0001" and so on: Tesseract adds the extensions.
fs::path result_base(const fs::path& work, std::size_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "o%04zu", number);
    return work / name;
}

std::vector<fs::path> pictures_of(const PdfRun& job, const fs::path& input, const fs::path& work)
{
    if (!ascii_iequals(input.extension().string(), ".pdf")) return {input};
    const ProgressFn render_progress = [&job](double fraction) { job.report(kRenderShare * fraction); };
    std::vector<fs::path> pictures = render_pages_jpeg(input, work, kOcrDpi, render_progress, job.stop);
    // Joining no pages would make an empty file that looks like a result.
    if (pictures.empty()) throw EngineError::message("the PDF has no pages");
    return pictures;
}

// The text Tesseract wrote, or nothing when it is missing or not UTF-8.
std::string page_text(const fs::path& file)
{
    try {
        std::string text = read_text_file(file);
        return valid_utf8(text) == text ? text : std::string();
    } catch (const EngineError&) {
        return {};
    }
}

} // namespace

PdfOutputs ocr_to_searchable_pdf(const PdfRun& job, const fs::path& input, const std::vector<OcrLanguage>& languages,
                                 bool also_text)
{
    const fs::path tessdata = find_tesseract(languages);
    const WorkDir work;
    const std::vector<fs::path> pictures = pictures_of(job, input, work.path());

    std::vector<fs::path> pages;
    std::string text;
    for (std::size_t k = 1; k <= pictures.size(); ++k) {
        const fs::path base = result_base(work.path(), k);
        run_tesseract(pictures[k - 1], base, tessdata, languages, also_text, job.stop);
        pages.push_back(fs::path(base).concat(".pdf"));
        if (also_text) text += page_text(fs::path(base).concat(".txt"));
        job.report(kRenderShare + kRecogniseShare * static_cast<double>(k) / static_cast<double>(pictures.size()));
    }

    PdfOutputs outputs{write_output(job, job.name("searchable"), "pdf", [&](const fs::path& out) {
        if (pages.size() == 1)
            copy_onto(pages.front(), out);
        else
            run_qpdf(qpdf_merge_args(pages, out), job.stop);
    })};
    if (also_text)
        outputs.push_back(
            write_output(job, job.name("text"), "txt", [&](const fs::path& out) { write_text_file(out, text); }));
    return outputs;
}

OcrOp OcrOp::read(const json_options::Fields& fields)
{
    return OcrOp{pdf_reading::read_ocr_languages(fields.required("languages")),
                 fields.with_default("alsoText", false, json_options::read_bool)};
}

void OcrOp::check() const
{
    if (languages.empty()) pdf_rules::refuse("choose at least one OCR language");
}

PdfOutputs OcrOp::run(const PdfRun& job) const
{
    return ocr_to_searchable_pdf(job, job.input(), languages, also_text);
}

} // namespace ruvo
