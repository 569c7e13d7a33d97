#include "engines/pdf/compress/downscale_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "engines/pdf/no_pages.h"
#include "engines/pdf/pdfium/pdf_document.h"
#include "fs/sha256.h"
#include "fs/text_file.h"
#include "picture/encode/jpeg.h"
#include "picture/picture.h"
#include "picture/transform/resample.h"
#include "runtime/fan_out.h"
#include "runtime/task_queue.h"

namespace ruvo::pdfium
{
namespace
{

// round() half away from zero, kept at least 1 and within u32.
std::uint32_t at_least_one(float value)
{
    const float rounded = std::round(value);
    if (!(rounded >= 1.0F)) return 1;
    if (rounded >= 4294967296.0F) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

// An affine transform as PDF writes it: a point (x, y) goes to (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

std::optional<Affine> matrix_of(const PdfiumApi& api, FPDF_PAGEOBJECT object)
{
    FS_MATRIX m{};
    if (!api.FPDFPageObj_GetMatrix(object, &m)) return std::nullopt;
    return Affine{m.a, m.b, m.c, m.d, m.e, m.f};
}

// A picture fills the unit square of its matrix; its horizontal extent on the page is
// what the unit square's corners span across.
float shown_width(const Affine& placed)
{
    return static_cast<float>(std::abs(placed.a) + std::abs(placed.c));
}

// The picture's own colours, without any mask: Grey8 for grey pictures, Rgb8 for the
// rest; none for a format or buffer we cannot read.
std::optional<Picture> decode_picture(const PdfiumApi& api, FPDF_PAGEOBJECT object)
{
    const PdfBitmap bitmap(api.FPDFImageObj_GetBitmap(object), api.FPDFBitmap_Destroy);
    if (!bitmap) return std::nullopt;
    const int format = api.FPDFBitmap_GetFormat(bitmap.get());
    const int width = api.FPDFBitmap_GetWidth(bitmap.get());
    const int height = api.FPDFBitmap_GetHeight(bitmap.get());
    const int stride = api.FPDFBitmap_GetStride(bitmap.get());
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(bitmap.get()));
    if (format < FPDFBitmap_Gray || format > FPDFBitmap_BGRA || width <= 0 || height <= 0 || pixels == nullptr)
        return std::nullopt;
    const int bytes = format == FPDFBitmap_Gray ? 1 : format == FPDFBitmap_BGR ? 3 : 4;
    if (stride < width * bytes) return std::nullopt;
    // Past the picture engine's own cap the picture stays as it is rather than failing the file.
    if (std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) > kMaxPicturePixels)
        return std::nullopt;

    Picture picture = Picture::unfilled(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                        format == FPDFBitmap_Gray ? PixelLayout::Grey8 : PixelLayout::Rgb8);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* in = pixels + std::size_t{y} * static_cast<std::size_t>(stride);
        const std::span<std::uint8_t> out = picture.row<std::uint8_t>(y);
        if (format == FPDFBitmap_Gray) {
            std::memcpy(out.data(), in, out.size());
            continue;
        }
        for (std::size_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = in + x * static_cast<std::size_t>(bytes);
            out[3 * x] = pixel[2];
            out[3 * x + 1] = pixel[1];
            out[3 * x + 2] = pixel[0];
        }
    }
    return picture;
}

// The picture drawn alone by PDFium at `size` (its masks applied), or none. Drawing
// follows the object's matrix, so it is set to the size for the drawing and put back.
PdfBitmap drawn_at(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT object, PixelSize size)
{
    FS_MATRIX placed{};
    if (!api.FPDFPageObj_GetMatrix(object, &placed)) return {};
    const FS_MATRIX native{static_cast<float>(size.width), 0, 0, static_cast<float>(size.height), 0, 0};
    if (!api.FPDFPageObj_SetMatrix(object, &native)) return {};
    PdfBitmap drawn(api.FPDFImageObj_GetRenderedBitmap(document, page, object), api.FPDFBitmap_Destroy);
    if (!api.FPDFPageObj_SetMatrix(object, &placed))
        throw EngineError::message("PDF image resize failed: could not put a picture back in its place");
    if (!drawn || api.FPDFBitmap_GetFormat(drawn.get()) != FPDFBitmap_BGRA ||
        api.FPDFBitmap_GetWidth(drawn.get()) != static_cast<int>(size.width) ||
        api.FPDFBitmap_GetHeight(drawn.get()) != static_cast<int>(size.height) ||
        api.FPDFBitmap_GetBuffer(drawn.get()) == nullptr ||
        api.FPDFBitmap_GetStride(drawn.get()) < static_cast<int>(size.width) * 4)
        return {};
    return drawn;
}

template <typename Each> void for_each_alpha(const PdfiumApi& api, const PdfBitmap& drawn, Each&& each)
{
    const auto* pixels = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(drawn.get()));
    const auto stride = static_cast<std::size_t>(api.FPDFBitmap_GetStride(drawn.get()));
    const auto width = static_cast<std::size_t>(api.FPDFBitmap_GetWidth(drawn.get()));
    const auto height = static_cast<std::uint32_t>(api.FPDFBitmap_GetHeight(drawn.get()));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + y * stride;
        for (std::size_t x = 0; x < width; ++x)
            each(y, x, row[4 * x + 3]);
    }
}

// The soft mask as PDFium draws it at `size`, one byte a pixel; none when it cannot be drawn.
std::optional<std::string> drawn_alpha(const PdfiumApi& api, FPDF_DOCUMENT document, FPDF_PAGE page,
                                       FPDF_PAGEOBJECT object, PixelSize size)
{
    const PdfBitmap drawn = drawn_at(api, document, page, object, size);
    if (!drawn) return std::nullopt;
    std::string alpha(std::size_t{size.width} * size.height, '\0');
    for_each_alpha(api, drawn, [&alpha, &size](std::uint32_t y, std::size_t x, std::uint8_t value) {
        alpha[std::size_t{y} * size.width + x] = static_cast<char>(value);
    });
    return alpha;
}

Affine then(const Affine& inner, const Affine& outer)
{
    return {inner.a * outer.a + inner.b * outer.c,           inner.a * outer.b + inner.b * outer.d,
            inner.c * outer.a + inner.d * outer.c,           inner.c * outer.b + inner.d * outer.d,
            inner.e * outer.a + inner.f * outer.c + outer.e, inner.e * outer.b + inner.f * outer.d + outer.f};
}

// Where a picture is shown: its page, then the index of the object on the page, and
// inside each form the index of the next object within it.
struct Place {
    int page = 0;
    std::vector<unsigned long> path;
};

// One stored picture and how it is shown.
struct Shown {
    StoredPicture stored;
    Place first;
    std::size_t stored_bytes = 0; // of its raw data
    float widest = 0;
    bool transparency = false; // some showing has transparency of its graphics state
};

// Every stored picture the pages show, by the digest of its raw data, in the order the
// pages first show them.
class PictureFinder
{
  public:
    PictureFinder(const PdfiumApi& api, const std::function<void()>& first_met) : api_(api), first_met_(first_met) {}

    void visit_page(int index, FPDF_PAGE page)
    {
        const int objects = api_.FPDFPage_CountObjects(page);
        for (int i = 0; i < objects; ++i) {
            Place place{index, {static_cast<unsigned long>(i)}};
            visit(api_.FPDFPage_GetObject(page, i), Affine{}, place);
        }
    }

    // Those that `stored` knows.
    std::vector<std::pair<std::string, Shown>> found(const StoredPictures& stored) &&
    {
        std::vector<std::pair<std::string, Shown>> known;
        for (auto& [digest, shown] : found_) {
            const std::optional<StoredPicture> picture = stored(digest, shown.stored_bytes);
            if (!picture) continue;
            shown.stored = *picture;
            known.emplace_back(std::move(digest), std::move(shown));
        }
        return known;
    }

  private:
    void visit(FPDF_PAGEOBJECT object, const Affine& outside, Place& place)
    {
        if (object == nullptr) return;
        const std::optional<Affine> own = matrix_of(api_, object);
        if (!own) return;
        const Affine placed = then(*own, outside);
        const int type = api_.FPDFPageObj_GetType(object);
        if (type == FPDF_PAGEOBJ_FORM) {
            const int objects = api_.FPDFFormObj_CountObjects(object);
            for (int i = 0; i < objects; ++i) {
                place.path.push_back(static_cast<unsigned long>(i));
                visit(api_.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i)), placed, place);
                place.path.pop_back();
            }
        } else if (type == FPDF_PAGEOBJ_IMAGE) {
            note(object, placed, place);
        }
    }

    void note(FPDF_PAGEOBJECT object, const Affine& placed, const Place& place)
    {
        const float shown = shown_width(placed);
        if (!(shown > 0)) return;
        const std::optional<std::string_view> raw = raw_data(object);
        if (!raw) return;
        std::string digest = sha256_hex(*raw);
        auto known = index_.find(digest);
        if (known == index_.end()) {
            if (found_.empty() && first_met_) first_met_();
            known = index_.emplace(digest, found_.size()).first;
            found_.emplace_back(std::move(digest), Shown{{}, place, raw->size()});
        }
        Shown& picture = found_[known->second].second;
        picture.widest = std::max(picture.widest, shown);
        picture.transparency = picture.transparency || api_.FPDFPageObj_HasTransparency(object);
    }

    // The picture's raw data, read into one buffer kept for the next picture.
    std::optional<std::string_view> raw_data(FPDF_PAGEOBJECT object)
    {
        raw_.resize(api_.FPDFImageObj_GetImageDataRaw(object, nullptr, 0));
        if (raw_.empty() || api_.FPDFImageObj_GetImageDataRaw(object, raw_.data(), raw_.size()) != raw_.size())
            return std::nullopt;
        return std::string_view(raw_);
    }

    const PdfiumApi& api_;
    const std::function<void()>& first_met_;
    std::string raw_;
    std::unordered_map<std::string, std::size_t> index_;
    std::vector<std::pair<std::string, Shown>> found_;
};

FPDF_PAGEOBJECT object_at(const PdfiumApi& api, FPDF_PAGE page, const std::vector<unsigned long>& path)
{
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page, static_cast<int>(path.front()));
    for (std::size_t depth = 1; object != nullptr && depth < path.size(); ++depth)
        object = api.FPDFFormObj_GetObject(object, path[depth]);
    return object;
}

// A picture's pixels on their way to a JPEG: decoded by PDFium, or its stored data for
// a worker to decode.
struct Pixels {
    std::optional<Picture> decoded;
    std::string raw;
    std::optional<PlainPicture> plain;
};

struct Encoded {
    std::string jpeg;
    PixelSize size;
    bool grey = false;
};

// What became of a picture on a worker: written again, kept as it is (none), or its
// stored data did not decode whole, so PDFium is to decode it after all.
struct Outcome {
    std::optional<Encoded> encoded;
    bool undecoded = false;
};

// The picture resampled to `size` when given and stored as JPEG, on any thread.
Outcome encode_again(Pixels pixels, std::optional<PixelSize> size, int quality, std::size_t worth_below,
                     const std::stop_token& stop)
{
    std::optional<Picture> picture = std::move(pixels.decoded);
    if (!picture && pixels.plain) {
        picture = decode_plain_picture(pixels.raw, *pixels.plain);
        pixels.raw = {};
        if (!picture) return {std::nullopt, true};
    }
    if (!picture || stop.stop_requested()) return {};
    if (size) picture = resample(*picture, size->width, size->height, ResampleFilter::Lanczos3);
    if (stop.stop_requested()) return {};
    std::optional<std::string> jpeg = encode_smallest_jpeg(*picture, quality, worth_below);
    if (!jpeg) return {};
    return {Encoded{std::move(*jpeg), {picture->width, picture->height}, picture->layout == PixelLayout::Grey8}};
}

// Pictures being encoded at once: a worker each, and below this many bytes of pixels
// unless only one is (PDFium decodes the next picture meanwhile).
constexpr std::uint64_t kBytesInFlight = std::uint64_t{256} << 20;

// A picture handed to a worker, with its mask drawn meanwhile.
struct InFlight {
    std::size_t index = 0; // in the pictures found
    std::optional<std::string> alpha;
    std::uint64_t bytes = 0;
    std::future<Outcome> outcome;
};

// Decodes each picture with PDFium, or reads its stored data when that decodes without
// it, and hands it to a worker to be resampled and encoded while the next one is read.
class PictureWriter
{
  public:
    // The pictures are resampled and encoded on `encoders`, where the thread that makes
    // this is counted as the one that reads them (TaskQueue::Threads::owner_works).
    PictureWriter(const PdfDocument& document, const PictureShrink& shrink, const std::filesystem::path& folder,
                  std::stop_token stop, const std::function<void(const std::string&)>& kept, TaskQueue& encoders)
        : document_(document), api_(document.api()), shrink_(shrink), folder_(folder), stop_(std::move(stop)),
          kept_(kept), encoders_(encoders)
    {
    }

    std::vector<NewPicture> write_all(const std::vector<std::pair<std::string, Shown>>& found)
    {
        found_ = &found;
        for (std::size_t index = 0; index < found.size(); ++index) {
            if (stop_.stop_requested()) throw EngineError::cancelled();
            if (!start(index)) keep(index);
            // As many as the encoders may take at once, as the share is now.
            while (in_flight_.size() > thread_share() || (in_flight_.size() > 1 && bytes_in_flight_ > kBytesInFlight))
                finish_oldest();
        }
        while (!in_flight_.empty())
            finish_oldest();
        if (stop_.stop_requested()) throw EngineError::cancelled();
        return std::move(written_);
    }

  private:
    // The object of the picture's first showing, its page loaded.
    FPDF_PAGEOBJECT object_of(const Shown& shown)
    {
        if (shown.first.page != loaded_) {
            page_.reset();
            page_ = document_.load_page(shown.first.page);
            loaded_ = shown.first.page;
        }
        return object_at(api_, page_.get(), shown.first.path);
    }

    void keep(std::size_t index) const
    {
        if (kept_) kept_((*found_)[index].first);
    }

    // Whether the picture went to a worker.
    bool start(std::size_t index, bool with_pdfium = false)
    {
        const Shown& shown = (*found_)[index].second;
        FPDF_PAGEOBJECT object = object_of(shown);
        if (object == nullptr) return false;
        Pixels pixels;
        PixelSize stored_size;
        std::uint64_t bytes = 0;
        if (shown.stored.plain && !with_pdfium) {
            pixels.plain = shown.stored.plain;
            stored_size = {pixels.plain->width, pixels.plain->height};
            if (!worth_a_look(shown, stored_size)) return false;
            pixels.raw.resize(api_.FPDFImageObj_GetImageDataRaw(object, nullptr, 0));
            if (pixels.raw.empty() ||
                api_.FPDFImageObj_GetImageDataRaw(object, pixels.raw.data(), pixels.raw.size()) != pixels.raw.size())
                return start(index, true);
            // Its rows as stored and as decoded are held together for a moment.
            bytes = pixels.raw.size() + 2 * decoded_bytes(*pixels.plain);
        } else {
            pixels.decoded = decode_picture(api_, object);
            if (!pixels.decoded) return false;
            stored_size = {pixels.decoded->width, pixels.decoded->height};
            if (!worth_a_look(shown, stored_size)) return false;
            bytes = pixels.decoded->width * std::uint64_t{pixels.decoded->height} *
                    static_cast<std::uint64_t>(pixels.decoded->channels());
        }
        const std::optional<PixelSize> size = new_size(shown, stored_size);
        InFlight work{index, std::nullopt, bytes, {}};
        // The mask is drawn here, where PDFium is; it is dropped if the picture stays.
        if (size && shown.stored.soft_masked && !shown.transparency)
            work.alpha = drawn_alpha(api_, document_.get(), page_.get(), object, *size);
        // The task holds what it uses: the queue may outlive this.
        work.outcome = encoders_.submit(
            [pixels = std::move(pixels), size, quality = shrink_.jpeg_quality, worth_below = shown.stored_bytes,
             stop = stop_]() mutable { return encode_again(std::move(pixels), size, quality, worth_below, stop); });
        bytes_in_flight_ += bytes;
        in_flight_.push_back(std::move(work));
        return true;
    }

    std::optional<PixelSize> new_size(const Shown& shown, PixelSize stored_size) const
    {
        return shrink_.dpi ? downscaled_size(shown.widest, stored_size, *shrink_.dpi) : std::optional<PixelSize>{};
    }

    // Whether a picture of this size may come out smaller: resampled, or large enough.
    bool worth_a_look(const Shown& shown, PixelSize stored_size) const
    {
        return new_size(shown, stored_size) ||
               std::uint64_t{stored_size.width} * stored_size.height >= kSmallestRecodedPicture;
    }

    // Waits for a picture's encoding, lending the queue this thread's place meanwhile.
    Outcome outcome_of(std::future<Outcome>& outcome)
    {
        try {
            return encoders_.wait_for(outcome);
        } catch (const std::future_error&) {
            // The queue dropped it unstarted: the job was stopped, or another task failed.
            encoders_.rethrow_failure();
            throw EngineError::cancelled();
        }
    }

    void finish_oldest()
    {
        InFlight work = std::move(in_flight_.front());
        in_flight_.pop_front();
        bytes_in_flight_ -= work.bytes;
        Outcome outcome = outcome_of(work.outcome);
        if (outcome.undecoded) {
            // PDFium reads what its own decoders make of the data; one at a time, as it is rare.
            if (!start(work.index, true)) return keep(work.index);
            InFlight again = std::move(in_flight_.back());
            in_flight_.pop_back();
            bytes_in_flight_ -= again.bytes;
            outcome = outcome_of(again.outcome);
            work.alpha = std::move(again.alpha);
        }
        if (!outcome.encoded) return keep(work.index);
        const Encoded& encoded = *outcome.encoded;
        const std::string name = std::to_string(work.index);
        NewPicture written{(*found_)[work.index].first, folder_ / ("picture-" + name + ".jpg"), encoded.size,
                           encoded.grey, std::nullopt};
        write_text_file(written.jpeg, encoded.jpeg);
        if (work.alpha) {
            written.alpha = folder_ / ("alpha-" + name);
            write_text_file(*written.alpha, *work.alpha);
        }
        written_.push_back(std::move(written));
    }

    const PdfDocument& document_;
    const PdfiumApi& api_;
    const PictureShrink& shrink_;
    const std::filesystem::path& folder_;
    std::stop_token stop_;
    const std::function<void(const std::string&)>& kept_;
    const std::vector<std::pair<std::string, Shown>>* found_ = nullptr;
    PdfPage page_;
    int loaded_ = -1;
    std::vector<NewPicture> written_;
    std::uint64_t bytes_in_flight_ = 0;
    std::deque<InFlight> in_flight_;
    // The threads that resample and encode pictures, taking them in the order given; they
    // start with the first picture, so a document without any starts none.
    TaskQueue& encoders_;
};

} // namespace

std::uint32_t target_width(float shown_width, std::uint32_t dpi)
{
    return at_least_one(shown_width / 72.0F * static_cast<float>(dpi));
}

std::optional<PixelSize> downscaled_size(float shown_width, PixelSize pixels, std::uint32_t dpi)
{
    if (!(shown_width > 0) || pixels.width == 0 || pixels.height == 0) return std::nullopt;
    const std::uint32_t width = target_width(shown_width, dpi);
    if (!(static_cast<float>(width) * 1.2F < static_cast<float>(pixels.width))) return std::nullopt;
    const float height =
        static_cast<float>(width) * static_cast<float>(pixels.height) / static_cast<float>(pixels.width);
    return PixelSize{width, at_least_one(height)};
}

std::vector<NewPicture> write_pictures_again(const std::filesystem::path& input, const PictureShrink& shrink,
                                             const PictureHooks& hooks, const std::filesystem::path& folder,
                                             std::stop_token stop)
{
    std::stop_token watch = stop;
    const PdfiumSession session(std::move(stop));
    const PdfDocument document(session, input);
    const PdfiumApi& api = document.api();
    PictureFinder finder(api, hooks.first_met);
    const int pages = document.page_count();
    // Written again, a PDF of no pages would pass for a smaller copy of it.
    if (pages == 0) throw pdf_has_no_pages();
    for (int index = 0; index < pages; ++index)
        finder.visit_page(index, document.load_page(index).get());
    const std::vector<std::pair<std::string, Shown>> found = std::move(finder).found(hooks.stored);

    // Each picture is written from the first place that shows it, page by page.
    std::optional<TaskQueue> own;
    if (hooks.encoders == nullptr) own.emplace(watch, TaskQueue::Threads{.owner_works = true});
    PictureWriter writer(document, shrink, folder, watch, hooks.kept, hooks.encoders ? *hooks.encoders : *own);
    return writer.write_all(found);
}

} // namespace ruvo::pdfium
