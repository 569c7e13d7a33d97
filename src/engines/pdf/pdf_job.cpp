#include "engines/pdf/pdf_job.h"

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "engines/pdf/compare.h"
#include "engines/pdf/page_ranges.h"
#include "engines/pdf/qpdf_args.h"
#include "engines/pdf/render/to_images.h"
#include "engines/pdf/tables.h"
#include "engines/pdf/text/page_text.h"
#include "engines/pdf/to_office.h"
#include "engines/programs/libreoffice.h"
#include "engines/programs/qpdf.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace fs = std::filesystem;
namespace
{

struct PdfJob {
    const std::vector<fs::path>& inputs;
    const fs::path& output_dir;
    std::string stem;
    const ProgressFn& progress;
    std::stop_token stop;

    const fs::path& input() const { return inputs.front(); }
    std::string name(std::string_view suffix) const { return stem + " (" + std::string(suffix) + ")"; }
    void report(double fraction) const
    {
        if (progress) progress(fraction);
    }
    void stop_if_cancelled() const
    {
        if (stop.stop_requested()) throw EngineError::cancelled();
    }
};

using Outputs = std::vector<fs::path>;

// Runs `write` with a fresh temporary output and moves the finished file to a free
// name; on any failure the temporary file goes with the guard.
template <typename Write>
fs::path write_output(const PdfJob& job, const std::string& name, std::string_view ext, Write&& write)
{
    TempFile temp = new_temp_output(job.output_dir, name);
    write(temp.path());
    job.stop_if_cancelled();
    return persist_unique_name(std::move(temp), job.output_dir, name, ext);
}

[[noreturn]] void not_available(PdfOp op)
{
    throw EngineError::message("\"" + std::string(pdf_op_name(op)) + "\" is not available in this version yet");
}

Outputs merge(const PdfJob& job)
{
    return {write_output(job, job.name("merged"), "pdf",
                         [&](const fs::path& out) { run_qpdf(qpdf_merge_args(job.inputs, out), job.stop); })};
}

Outputs split(const PdfJob& job, const SplitOp& split)
{
    const std::uint32_t count = qpdf_page_count(job.input(), job.stop);
    const std::vector<PageGroup> groups = split_groups(split.mode, count);
    Outputs outputs;
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const std::string label = page_group_label(groups[k]);
        outputs.push_back(write_output(job, job.name("pages " + label), "pdf", [&](const fs::path& out) {
            run_qpdf(qpdf_split_args(job.input(), label, out), job.stop);
        }));
        job.report(static_cast<double>(k + 1) / static_cast<double>(groups.size()));
    }
    return outputs;
}

Outputs compress(const PdfJob& job, const CompressOp& compress)
{
    if (compress.dpi) {
        // The picture downscaling writes "small.pdf" here before qpdf compresses it.
        const WorkDir work;
        not_available(PdfOp::Compress);
    }
    return {write_output(job, job.name("compressed"), "pdf", [&](const fs::path& out) {
        run_qpdf(qpdf_compress_args(job.input(), compress.level, out), job.stop);
    })};
}

Outputs pages(const PdfJob& job, const PagesOp& pages)
{
    const std::uint32_t count = qpdf_page_count(job.input(), job.stop);
    for (const PageEdit& edit : pages.pages) {
        if (edit.page > count)
            throw EngineError::invalid_options("this PDF has only " + std::to_string(count) + " pages");
    }
    return {write_output(job, job.name("edited"), "pdf", [&](const fs::path& out) {
        run_qpdf(qpdf_pages_args(job.input(), pages.pages, out), job.stop);
    })};
}

Outputs protect(const PdfJob& job, const ProtectOp& protect)
{
    return {write_output(job, job.name("protected"), "pdf", [&](const fs::path& out) {
        run_qpdf_job(qpdf_protect_job(protect.password), job.input(), out, job.stop);
    })};
}

Outputs unlock(const PdfJob& job, const UnlockOp& unlock)
{
    return {write_output(job, job.name("unlocked"), "pdf", [&](const fs::path& out) {
        run_qpdf_job(qpdf_unlock_job(unlock.password), job.input(), out, job.stop);
    })};
}

Outputs repair(const PdfJob& job)
{
    return {write_output(job, job.name("repaired"), "pdf",
                         [&](const fs::path& out) { run_qpdf(qpdf_repair_args(job.input(), out), job.stop); })};
}

Outputs compare(const PdfJob& job)
{
    if (job.inputs.size() != 2) throw EngineError::invalid_options("choose exactly two PDFs to compare");
    const auto [first, second] = page_texts_pair(job.inputs[0], job.inputs[1], job.stop);
    const std::string second_stem = output_stem(job.inputs[1]);
    const std::string html = compare_texts_html(job.stem, second_stem, first, second);
    return {write_output_unique(job.output_dir, job.stem + " vs " + second_stem + " (comparison)", "html", html,
                                token_cancelled_fn(job.stop))};
}

Outputs to_office(const PdfJob& job, const ToOfficeOp& to_office)
{
    // Without LibreOffice nothing else is worth doing, not even the text-layer test.
    const fs::path soffice = require_soffice(find_soffice(to_office.libreoffice_path));
    return pdf_to_document_outputs(soffice, job.input(), job.output_dir, to_office.format, job.progress, job.stop);
}

// Operations whose engines are not part of this build yet: each still goes through
// its set-up (temporary output or work folder) so the clean-up runs as it will later.
Outputs not_built(const PdfJob& job, const PdfOptions& options)
{
    const PdfOp op = pdf_op(options);
    switch (op) {
    case PdfOp::ToPdfa:
    case PdfOp::Scan: {
        const WorkDir work;
        not_available(op);
    }
    case PdfOp::Stamp: {
        [[maybe_unused]] const TempFile temp =
            new_temp_output(job.output_dir, stamp_output_name(job.stem, std::get<StampOp>(options).spec));
        not_available(op);
    }
    case PdfOp::Fill:
    case PdfOp::Redact:
    case PdfOp::Crop: {
        const char* suffix = op == PdfOp::Fill ? "filled" : op == PdfOp::Redact ? "redacted" : "cropped";
        [[maybe_unused]] const TempFile temp = new_temp_output(job.output_dir, job.name(suffix));
        not_available(op);
    }
    default:
        not_available(op);
    }
}

Outputs dispatch(const PdfJob& job, const PdfOptions& options)
{
    switch (pdf_op(options)) {
    case PdfOp::Merge:
        return merge(job);
    case PdfOp::Split:
        return split(job, std::get<SplitOp>(options));
    case PdfOp::Compress:
        return compress(job, std::get<CompressOp>(options));
    case PdfOp::Pages:
        return pages(job, std::get<PagesOp>(options));
    case PdfOp::Protect:
        return protect(job, std::get<ProtectOp>(options));
    case PdfOp::Unlock:
        return unlock(job, std::get<UnlockOp>(options));
    case PdfOp::Repair:
        return repair(job);
    case PdfOp::ToImages: {
        const auto& to_images = std::get<ToImagesOp>(options);
        return render_pages_to_images(job.input(), job.output_dir, {to_images.format, to_images.dpi}, job.progress,
                                      job.stop);
    }
    case PdfOp::ToSheet:
        return pdf_to_sheet_outputs(job.input(), job.output_dir, std::get<ToSheetOp>(options).format, job.progress,
                                    job.stop, 0.6);
    case PdfOp::Compare:
        return compare(job);
    case PdfOp::ToOffice:
        return to_office(job, std::get<ToOfficeOp>(options));
    default:
        return not_built(job, options);
    }
}

} // namespace

std::vector<fs::path> run_pdf_operation(const std::vector<fs::path>& inputs, const fs::path& output_dir,
                                        const PdfOptions& options, const ProgressFn& progress, std::stop_token stop)
{
    if (inputs.empty()) throw EngineError::message("no input");
    const PdfJob job{inputs, output_dir, output_stem(inputs.front()), progress, std::move(stop)};
    Outputs outputs = io_errors_as_engine_errors([&] { return dispatch(job, options); });
    job.report(1.0);
    return outputs;
}

std::vector<fs::path> run_pdf_job(const std::vector<fs::path>& inputs, const fs::path& output_dir,
                                  const nlohmann::json& options, const ProgressFn& progress, std::stop_token stop)
{
    return run_pdf_operation(inputs, output_dir, parse_pdf_options(options), progress, std::move(stop));
}

ProgressFn map_progress_fn(ProgressFn progress, double a, double b)
{
    return [progress = std::move(progress), a, b](double fraction) {
        if (progress) progress(a + b * fraction);
    };
}

std::string stamp_output_name(std::string_view stem, const StampSpec& spec)
{
    const char* suffix = spec.signature ? "signed" : spec.watermark && !spec.page_numbers ? "watermarked" : "numbered";
    return std::string(stem) + " (" + suffix + ")";
}

} // namespace ruvo
