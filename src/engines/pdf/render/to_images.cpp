#include "engines/pdf/render/to_images.h"

#include <algorithm>
#include <deque>
#include <future>
#include <optional>

#include "core/error.h"
#include "engines/pdf/no_pages.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "engines/pdf/render/page_render.h"
#include "fs/outputs.h"
#include "fs/paths.h"
#include "picture/encode/jpeg.h"
#include "picture/encode/png.h"
#include "runtime/task_queue.h"

namespace ruvo
{
namespace
{

// Encoding takes most of the time, so pages are encoded on worker threads, within the
// job's share of the processors, while the next one is drawn. Three encoders keep up
// with the drawing; the byte bound keeps large pages at high resolutions from piling up
// (one page is always allowed).
constexpr std::size_t kPagesInFlight = 3;
constexpr std::size_t kBytesInFlight = std::size_t{256} << 20;

// A drawn page and its encoding. The encoder only reads the pixels; the bitmap is
// released here, on the thread that holds PDFium, once the encoding has ended: taken
// from its answer, or waited for as the encoders go.
struct Encoding {
    pdfium::RenderedPage picture;
    std::future<std::string> bytes;
};

std::size_t picture_bytes(const RgbaView& view)
{
    return view.stride * view.height;
}

} // namespace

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
    if (pages == 0) throw pdf_has_no_pages();
    const auto share_start = [&](std::uint32_t part) {
        return static_cast<int>(std::int64_t{pages} * part / std::max<std::uint32_t>(options.parts, 1));
    };
    const int first = share_start(options.part);
    const int end = share_start(options.part + 1);
    const std::string stem = output_stem(input);
    const float scale = static_cast<float>(options.dpi) / 72.0f;

    std::vector<std::filesystem::path> written;
    std::deque<Encoding> in_flight;
    std::size_t bytes_in_flight = 0;
    // After the pages in flight, so that leaving early waits for the encoders before the
    // pixels they read go. This thread, which draws the pages, is counted in the share.
    TaskQueue encoders({}, TaskQueue::Threads{.owner_works = true});
    // Pages are written and reported in page order, on this thread.
    const auto write_oldest = [&] {
        Encoding& oldest = in_flight.front();
        const std::string bytes = encoders.wait_for(oldest.bytes);
        const int number = first + static_cast<int>(written.size()) + 1;
        written.push_back(
            write_output_unique(output_dir, page_image_name(stem, number, pages), extension, bytes, cancelled));
        bytes_in_flight -= picture_bytes(oldest.picture.view());
        in_flight.pop_front();
        if (progress) progress(static_cast<double>(written.size()) / (end - first));
    };

    // The pictures written before a failure or a cancel stay, although the job fails or
    // is cancelled: they are whole pages the user may want.
    for (int index = first; index < end; ++index) {
        std::optional<pdfium::RenderedPage> picture;
        try {
            const pdfium::PdfPage page = document.load_page(index);
            if (cancelled()) throw EngineError::cancelled();
            picture.emplace(pdfium::render_page(document, page, scale, index + 1));
        } catch (const EngineError& error) {
            // The pages drawn before a failing one are still written; a stop writes nothing more.
            if (error.kind() != EngineError::Kind::Cancelled) {
                while (!in_flight.empty())
                    write_oldest();
            }
            throw;
        }
        const RgbaView view = picture->view();
        bytes_in_flight += picture_bytes(view);
        in_flight.push_back({std::move(*picture), encoders.submit([view, jpeg] {
                                 return jpeg ? encode_jpeg(view, 90) : encode_png(view);
                             })});
        while (in_flight.size() > kPagesInFlight || (in_flight.size() > 1 && bytes_in_flight > kBytesInFlight))
            write_oldest();
    }
    while (!in_flight.empty())
        write_oldest();
    return written;
}

} // namespace ruvo
