#include "engines/pdf/render/to_images.h"

#include <algorithm>

#include "core/error.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"

namespace ruvo
{

std::string page_image_name(const std::string& stem, int page_number, int page_count)
{
    const std::size_t width = std::max<std::size_t>(2, std::to_string(std::max(page_count, 0)).size());
    std::string number = std::to_string(page_number);
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    return stem + " p" + number;
}

std::vector<std::filesystem::path> render_pages_to_images(const std::filesystem::path& input,
                                                          const std::filesystem::path& output_dir,
                                                          const ToImagesOptions& options, const ProgressFn& progress,
                                                          std::stop_token stop)
{
    const bool jpeg = options.format == PageImageFormat::jpg;
    const std::string extension = jpeg ? "jpg" : "png";
    const CancelFn cancelled = token_cancelled_fn(stop);

    const pdfium::PdfiumSession session(stop);
    const pdfium::PdfDocument document(session, input);
    const int pages = document.page_count();
    const std::string stem = output_stem(input);
    const float scale = static_cast<float>(options.dpi) / 72.0f;

    std::vector<std::filesystem::path> written;
    for (int index = 0; index < pages; ++index) {
        const pdfium::PdfPage page = document.load_page(index);
        if (cancelled()) throw EngineError::cancelled();
        const pdfium::RenderedPage picture = pdfium::render_page(document, page, scale, index + 1);
        const std::string bytes = jpeg ? encode_jpeg(picture.view(), 90) : encode_png(picture.view());
        written.push_back(
            write_output_unique(output_dir, page_image_name(stem, index + 1, pages), extension, bytes, cancelled));
        if (progress) progress(static_cast<double>(index + 1) / pages);
    }
    return written;
}

} // namespace ruvo
