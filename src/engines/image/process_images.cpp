/*
 * Turns input pictures into output files, working through them one after another. process_images
 * checks the watermark's file, gathers what the whole run shares into a Call and hands that to one
 * of two loops. Both loops load a picture, run the finishing steps on it and encode it; one writes
 * each result before loading the next picture, the other collects JPEG pages and writes a single
 * PDF at the end. pictures_to_pdf takes the same route with options set for the combined PDF.
 */
#include "engines/image/process_images.h"

#include <string>
#include <utility>

#include "core/color.h"
#include "core/error.h"
#include "engines/image/encode_image.h"
#include "engines/image/image_steps.h"
#include "engines/image/images_pdf.h"
#include "engines/image/load_image.h"
#include "engines/image/output_name.h"
#include "fs/outputs.h"
#include "fs/paths.h"

namespace ruvo
{
namespace
{

// What one run shares. The inputs, options and callbacks are references, so a Call must not
// outlive the process_images call whose arguments they are.
struct Call {
    const std::vector<std::filesystem::path>& inputs;
    const std::filesystem::path& output_dir;
    const ImageOptions& options;
    const ProgressFn& progress;
    const CancelFn& cancelled;
    // Used by one picture at a time: the networks keep their buffers between runs.
    mutable StepModels models;
    float n; // the number of inputs, at least 1: what the progress fractions divide by
    PictureNumbering numbering;

    // The name of input i, its "{n}" counted over all the pictures being numbered.
    std::string name_of(std::size_t i) const
    {
        // With first_index 4 and count 12, input 0 gets the number "05"; with both left at 0, a
        // single input gets "1".
        const std::size_t count = numbering.count == 0 ? inputs.size() : numbering.count;
        return image_output_name(options, count, numbering.first_index + i, inputs[i]);
    }

    // The loaded picture through the finishing steps.
    Picture finished(Picture picture) const
    {
        StepInputs inputs{options, models};
        return run_image_steps(StepStage::Finish, inputs, std::move(picture));
    }

    void stop_if_cancelled() const
    {
        if (cancelled()) throw EngineError::cancelled();
    }
    void report(float fraction) const { progress(fraction); }
};

std::vector<std::filesystem::path> one_file_per_picture(const Call& call)
{
    std::vector<std::filesystem::path> written;
    const std::string_view extension = image_format_extension(call.options.format);
    for (std::size_t i = 0; i < call.inputs.size(); ++i) {
        const auto index = static_cast<float>(i);
        call.stop_if_cancelled();
        LoadedImage loaded = load_image(call.inputs[i], call.options, call.cancelled);
        const Picture picture = call.finished(std::move(loaded.picture));
        // Loading and finishing count as the first half of a picture's share, encoding and writing
        // as the second: with 4 inputs, the second picture reports 0.375 and then 0.5.
        call.report((index + 0.5F) / call.n);
        // Asked again here so that a cancel made during the finishing steps does not have to wait
        // for the encoding.
        call.stop_if_cancelled();

        const std::string bytes = encode_image(picture, loaded.exif, call.options);
        const std::string name = call.name_of(i);
        written.push_back(write_output_unique(call.output_dir, name, extension, bytes, call.cancelled));
        call.report((index + 1.0F) / call.n);
    }
    return written;
}

std::vector<std::filesystem::path> one_combined_pdf(const Call& call)
{
    const auto background = parse_color(call.options.background);
    std::vector<PdfPagePicture> pages;
    pages.reserve(call.inputs.size());
    for (std::size_t j = 0; j < call.inputs.size(); ++j) {
        call.stop_if_cancelled();
        LoadedImage loaded = load_image(call.inputs[j], call.options, call.cancelled);
        const Picture picture = call.finished(std::move(loaded.picture));
        // JPEG has no alpha channel, so transparency has to be settled against the background
        // colour before encoding.
        const Picture flat = flatten_on_background(picture, background);
        // Only the JPEG bytes and the pixel size are kept for the PDF; the decoded pictures are
        // released at the end of each turn, so they do not pile up with the number of inputs.
        pages.push_back({encode_jpeg_bytes(flat, call.options.quality, std::nullopt), flat.width, flat.height});
        // The last twentieth is left for building and writing the PDF: two inputs report 0.475 and
        // 0.95 here.
        call.report(0.95F * (static_cast<float>(j) + 1.0F) / call.n);
    }
    // The PDF is named after the first input, which an empty list does not have; name_of(0) would
    // read past its end.
    const std::string name = call.inputs.empty() ? combined_pdf_default_name() : call.name_of(0);
    const std::string bytes = write_images_pdf(pages);
    // The finished PDF is already in bytes, so the separate page JPEGs need not stay in memory
    // during the write.
    pages.clear();
    auto path = write_output_unique(call.output_dir, name, "pdf", bytes, call.cancelled);
    call.report(1.0F);
    return {std::move(path)};
}

} // namespace

std::vector<std::filesystem::path> process_images(const std::vector<std::filesystem::path>& inputs,
                                                  const std::filesystem::path& output_dir, const ImageOptions& options,
                                                  const ProgressFn& progress, const CancelFn& cancelled,
                                                  const ModelFileFn& model_file, PictureNumbering numbering)
{
    // The watermark's picture may have gone since the job was queued: say so before any work.
    if (options.watermark) {
        if (const auto* image = std::get_if<WatermarkImage>(&*options.watermark)) ensure_file(image->path);
    }
    Call call{inputs,
              output_dir,
              options,
              progress,
              cancelled,
              prepare_step_models(options, model_file),
              inputs.empty() ? 1.0F : static_cast<float>(inputs.size()),
              numbering};
    if (image_options_combine_inputs(options)) return one_combined_pdf(call);
    return one_file_per_picture(call);
}

std::filesystem::path pictures_to_pdf(const PicturesPdfRequest& request)
{
    ImageOptions options;
    options.format = ImageFormat::Pdf;
    options.pdf_mode = PdfMode::Combined;
    options.quality = request.quality;
    // front() relies on the combined route answering exactly one path, even for an empty list of
    // pictures.
    return process_images(request.pictures, request.output_dir, options, request.progress, request.cancelled, {})
        .front();
}

} // namespace ruvo
