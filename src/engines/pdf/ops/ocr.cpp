// A scanned PDF made searchable, and its text on its own if asked.

#include "engines/pdf/ops/ocr.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "core/json_options.h"
#include "engines/pdf/no_pages.h"
#include "engines/pdf/ops/reading.h"
#include "engines/pdf/ops/rules.h"
#include "engines/pdf/pdf_options.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/render/page_share.h"
#include "engines/pdf/render/pages_jpeg.h"
#include "engines/programs/qpdf.h"
#include "fs/text_file.h"
#include "runtime/fan_out.h"
#include "runtime/runtime.h"
#include "runtime/task_queue.h"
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

// How many pages the share holds, and the whole document: told by the first page drawn.
// A picture is one page of one.
struct PagesHeld {
    int share = 0;
    int document = 0;
};

// 0.15 × the share of pages drawn, then 0.8 × the share recognised.
double progress(const PagesHeld& held, int drawn, std::size_t recognised)
{
    if (held.share == 0) return 0.0;
    return kRenderShare * drawn / held.share +
           kRecogniseShare * static_cast<double>(recognised) / static_cast<double>(held.share);
}

// The Tesseracts and the drawing of the next page between them: one per processor of the
// share as it is now (`processors`, thread_share()), each Tesseract with one thread: a
// Tesseract's own threads gain little on a quiet machine and lose many times over on a
// busy one. One of the workers that share the pages (`share`) is handed an equal part of
// its job's processors; the job's processors (its workers' parts together) are shared out
// among them in proportion to their pages instead, at least one each: a worker with more
// pages than the others runs more of them, and the workers together run no more than the
// job's processors.
std::size_t tesseracts(unsigned processors, const PagesHeld& held, PageShare share)
{
    const std::uint32_t parts = std::max<std::uint32_t>(share.parts, 1);
    if (held.document <= 0 || held.share >= held.document || share.part >= parts) return processors;
    std::vector<std::size_t> pages(parts);
    std::vector<std::size_t> given(parts);
    std::size_t left = std::size_t{processors} * parts;
    for (std::uint32_t part = 0; part < parts; ++part) {
        const PageRun run = page_run(held.document, {part, parts});
        pages[part] = static_cast<std::size_t>(std::max(run.end - run.first, 0));
        given[part] = pages[part] > 0 ? 1 : 0;
        left -= given[part];
    }
    // One at a time to the worker with the most pages for each Tesseract it has.
    for (; left > 0; --left) {
        std::uint32_t most = 0;
        for (std::uint32_t part = 1; part < parts; ++part) {
            if (pages[part] * given[most] > pages[most] * given[part]) most = part;
        }
        ++given[most];
    }
    return std::max<std::size_t>(given[share.part], 1);
}
} // namespace

bool ocr_draws_pages(const fs::path& input)
{
    return ascii_iequals(input.extension().string(), ".pdf");
}

std::vector<fs::path> recognise_pages(const PdfRun& job, const fs::path& input,
                                      const std::vector<OcrLanguage>& languages, bool also_text, PageShare share,
                                      const fs::path& folder)
{
    const fs::path tessdata = find_tesseract(languages);
    const WorkDir work;
    // Set at the first page, before it is handed in, and kept: the Tesseracts read it.
    PagesHeld held;
    int drawn = 0;
    // This thread draws the next page while the Tesseracts read those drawn, one of them:
    // as the share is at each page, they take one processor fewer while it draws and its
    // place while it waits for them. Stopped by the job's stop, or by a failed page: the
    // pages after it are of no use any more.
    const auto tesseracts_now = [&held, share](unsigned processors) { return tesseracts(processors, held, share); };
    TaskQueue recognition(job.stop, TaskQueue::Threads{.of_share = tesseracts_now, .owner_works = true});

    std::vector<fs::path> pages;
    double reported = 0.0;
    const auto report = [&](double fraction) {
        if (fraction <= reported) return;
        reported = fraction;
        job.report(fraction);
    };
    const auto recognised = [&](std::size_t done) { report(progress(held, drawn, done)); };
    // Once a page has failed: Cancelled after a stop of the job, else the first page's failure.
    const auto or_page_failure = [&job](const auto& wait) {
        try {
            wait();
        } catch (...) {
            job.stop_if_cancelled();
            throw;
        }
    };
    // Hands the picture drawn in, then waits until there is room to draw the next.
    const auto recognise = [&](const fs::path& picture) {
        report(progress(held, drawn, recognition.ended()));
        job.stop_if_cancelled();
        const fs::path base = result_base(folder, pages.size() + 1);
        pages.push_back(fs::path(base).concat(".pdf"));
        recognition.add([&, picture, base](std::stop_token stop) {
            run_tesseract(picture, base, tessdata, languages, also_text, std::move(stop));
        });
        or_page_failure([&] { recognition.wait_for_room(tesseracts_now(thread_share()), recognised); });
    };

    if (!ocr_draws_pages(input)) {
        held = {1, 1};
        drawn = 1;
        recognise(input);
    } else {
        try {
            render_pages_jpeg(
                input, work.path(), kOcrDpi,
                [&](const DrawnPage& page) {
                    if (page.drawn == 1) held = {page.of, page.count};
                    drawn = page.drawn;
                    recognise(page.picture);
                },
                recognition.stop_token(), share);
        } catch (...) {
            // The drawing stopped because a page failed: that page's error is the cause.
            job.stop_if_cancelled();
            if (recognition.stop_token().stop_requested()) or_page_failure([&] { recognition.wait(); });
            throw;
        }
    }
    or_page_failure([&] { recognition.wait(recognised); });
    return pages;
}

std::string recognised_text(const std::vector<fs::path>& pages)
{
    std::string text;
    for (const fs::path& page : pages)
        text += page_text(fs::path(page).replace_extension(".txt"));
    return text;
}

PdfOutputs ocr_to_searchable_pdf(const PdfRun& job, const fs::path& input, const std::vector<OcrLanguage>& languages,
                                 bool also_text)
{
    const WorkDir work;
    const std::vector<fs::path> pages = recognise_pages(job, input, languages, also_text, {}, work.path());
    return write_searchable(job, pages, also_text ? std::optional(recognised_text(pages)) : std::nullopt);
}

PdfOutputs write_searchable(const PdfRun& job, const std::vector<fs::path>& pdfs,
                            const std::optional<std::string>& text)
{
    // Joining no pages would make an empty file that looks like a result.
    if (pdfs.empty()) throw pdf_has_no_pages();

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
