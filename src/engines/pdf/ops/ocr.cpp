// A scanned PDF made searchable, and its text on its own if asked.

#include "engines/pdf/ops/ocr.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/json_options.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/ops/side_by_side.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/render/pages_jpeg_ahead.h"
#include "engines/programs/qpdf.h"
#include "fs/text_file.h"
#include "runtime/runtime.h"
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

// The pictures to recognise: a PDF's pages, drawn while earlier pages are being
// recognised, or any other input as the one picture.
class PicturesToRecognise
{
  public:
    PicturesToRecognise(const fs::path& input, const fs::path& work, std::stop_token stop, PageShare share)
    {
        if (ocr_draws_pages(input))
            drawing_.emplace(input, work, kOcrDpi, std::move(stop), share);
        else
            single_ = input;
    }

    std::optional<fs::path> next()
    {
        if (drawing_) return drawing_->next();
        return std::exchange(single_, std::nullopt);
    }

    // 0.15 × the share of pages drawn, then 0.8 × the share recognised.
    double progress(std::size_t recognised) const
    {
        const PagesJpegAhead::Drawn drawn = drawing_ ? drawing_->drawn() : PagesJpegAhead::Drawn{1, 1};
        if (drawn.of == 0) return 0.0;
        return kRenderShare * drawn.pages / drawn.of +
               kRecogniseShare * static_cast<double>(recognised) / static_cast<double>(drawn.of);
    }

  private:
    std::optional<PagesJpegAhead> drawing_;
    std::optional<fs::path> single_;
};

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

// One Tesseract per processor of the share, each with one thread: a Tesseract's own
// threads gain little on a quiet machine and lose many times over on a busy one.
std::size_t tesseracts(PageShare share)
{
    const std::size_t parts = std::max<std::uint32_t>(share.parts, 1);
    return std::max<std::size_t>((logical_processors() + parts - 1) / parts, 1);
}

} // namespace

bool ocr_draws_pages(const fs::path& input)
{
    return ascii_iequals(input.extension().string(), ".pdf");
}

PdfOutputs ocr_to_searchable_pdf(const PdfRun& job, const fs::path& input, const std::vector<OcrLanguage>& languages,
                                 bool also_text, PageShare share)
{
    const fs::path tessdata = find_tesseract(languages);
    const WorkDir work;
    SideBySide recognition(tesseracts(share), job.stop);
    // A failed page stops the drawing too: the pages after it are of no use any more.
    PicturesToRecognise pictures(input, work.path(), recognition.stop_token(), share);

    std::vector<fs::path> bases;
    double reported = 0.0;
    const auto report = [&](double fraction) {
        if (fraction <= reported) return;
        reported = fraction;
        job.report(fraction);
    };
    const auto recognised = [&](std::size_t pages) { report(pictures.progress(pages)); };
    while (true) {
        recognition.wait_for_room(recognised);
        std::optional<fs::path> picture;
        try {
            picture = pictures.next();
        } catch (...) {
            // The drawing stopped because a page failed: that page's error is the cause.
            recognition.throw_if_failed();
            throw;
        }
        if (!picture) break;
        report(pictures.progress(recognition.ended()));
        job.stop_if_cancelled();
        bases.push_back(result_base(work.path(), bases.size() + 1));
        recognition.start([&, picture = *picture, base = bases.back()](std::stop_token stop) {
            run_tesseract(picture, base, tessdata, languages, also_text, std::move(stop));
        });
    }
    recognition.wait_for_all(recognised);

    // Another share holds the document's pages.
    if (bases.empty() && share.parts > 1) return {};

    std::vector<fs::path> pages;
    std::string text;
    for (const fs::path& base : bases) {
        pages.push_back(fs::path(base).concat(".pdf"));
        if (also_text) text += page_text(fs::path(base).concat(".txt"));
    }
    return write_searchable(job, pages, also_text ? std::optional(std::move(text)) : std::nullopt);
}

PdfOutputs write_searchable(const PdfRun& job, const std::vector<fs::path>& pdfs,
                            const std::optional<std::string>& text)
{
    // Joining no pages would make an empty file that looks like a result.
    if (pdfs.empty()) throw EngineError::message("the PDF has no pages");

    PdfOutputs outputs{write_output(job, job.name("searchable"), "pdf", [&](const fs::path& out) {
        if (pdfs.size() == 1)
            copy_onto(pdfs.front(), out);
        else
            run_qpdf(qpdf_merge_args(pdfs, out), job.stop);
    })};
    if (text)
        outputs.push_back(
            write_output(job, job.name("text"), "txt", [&](const fs::path& out) { write_text_file(out, *text); }));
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
