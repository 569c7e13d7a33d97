#include "engines/pdf/compress/recompress_flate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include <libdeflate.h>
#include <zlib.h>

#include "fs/text_file.h"

namespace ruvo
{
namespace
{

namespace fs = std::filesystem;

// Inflated data passes through this much at a time, so a stream that inflates to far
// more than memory holds is still only ever held deflated.
constexpr std::size_t kChunk = std::size_t{256} * 1024;

// Undoing predictors needs a stream's rows whole; past this size its predictors stay.
constexpr std::size_t kLargestWhole = std::size_t{128} * 1024 * 1024;

// From this size on, a quick deflate by libdeflate's level 6 (a twentieth of zlib's
// level-9 time on line art, about half on photographs) comes first: it tells which form of
// predicted rows to deflate at level 9, and it stands for level 9 on data that deflates
// poorly (to more than half). On such data (photographs, scans) it came out smaller than
// level 9 on every stream measured; on data with long repeats (line art, screenshots,
// text) level 9 often beats it, so there level 9 runs.
constexpr std::size_t kQuickFrom = std::size_t{1024} * 1024;

// The quick deflate picks one form only when the other came out more than this many
// percent larger: on the documents measured, level 9 never reversed a lead of even 2 %.
constexpr std::size_t kClearLeadPercent = 5;

// Each thread keeps one inflater and one deflater, reset for every stream: made afresh for
// each of a document's hundreds of small streams, they cost more than the work itself (the
// allocator handed their memory back to the system every time).
class Inflater
{
  public:
    // This thread's inflater, ready for a new stream; none when zlib could not make one.
    static z_stream* for_this_thread()
    {
        thread_local Inflater inflater;
        if (!inflater.ready_ || inflateReset(&inflater.stream_) != Z_OK) return nullptr;
        return &inflater.stream_;
    }
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater()
    {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

  private:
    z_stream stream_{};
    bool ready_ = false;
};

class Deflater
{
  public:
    // This thread's level-9 deflater, ready for a new stream; none when zlib could not
    // make one.
    static z_stream* for_this_thread()
    {
        thread_local Deflater deflater;
        if (!deflater.ready_ || deflateReset(&deflater.stream_) != Z_OK) return nullptr;
        return &deflater.stream_;
    }
    Deflater() { ready_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

  private:
    z_stream stream_{};
    bool ready_ = false;
};

// Feeds `out` everything it has been given, finishing the stream with `flush` Z_FINISH;
// false once its output (kept below the old size) is full.
bool deflate_all(z_stream& out, int flush)
{
    for (;;) {
        if (out.avail_out == 0) return false;
        const int status = deflate(&out, flush);
        if (status == Z_STREAM_END) return true;
        if (status == Z_STREAM_ERROR) return false;
        if (flush != Z_FINISH && out.avail_in == 0) return true;
        if (status == Z_BUF_ERROR && out.avail_out != 0) return false;
    }
}

} // namespace

namespace
{

// Inflated data, in memory the allocator hands out uncleared: clearing the room for a
// large stream before inflating into it cost as much as the inflating.
class Inflated
{
  public:
    Inflated() = default;
    std::string_view view() const { return {bytes_.get(), size_}; }
    bool empty() const { return size_ == 0; }

  private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    Inflated(std::unique_ptr<char, Free> bytes, std::size_t size) : bytes_(std::move(bytes)), size_(size) {}

    std::unique_ptr<char, Free> bytes_;
    std::size_t size_ = 0;

    friend Inflated inflated_whole(std::string_view data);
};

// `data` inflated whole, up to kLargestWhole bytes; empty when it does not inflate to its
// end within that.
Inflated inflated_whole(std::string_view data)
{
    z_stream* inflater = Inflater::for_this_thread();
    if (inflater == nullptr || data.size() > UINT32_MAX) return {};
    z_stream& in = *inflater;
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    in.avail_in = static_cast<uInt>(data.size());
    // Room for a few times the data to start with, doubled as it fills.
    std::size_t room = std::clamp(data.size() * 4, std::size_t{16} * 1024, kLargestWhole);
    std::unique_ptr<char, Inflated::Free> bytes(static_cast<char*>(std::malloc(room)));
    if (!bytes) return {};
    std::size_t done = 0;
    for (;;) {
        if (done == room) {
            if (room >= kLargestWhole) return {};
            room = std::min(room * 2, kLargestWhole);
            char* grown = static_cast<char*>(std::realloc(bytes.get(), room));
            if (grown == nullptr) return {};
            static_cast<void>(bytes.release());
            bytes.reset(grown);
        }
        const auto space = static_cast<uInt>(std::min<std::size_t>(room - done, UINT32_MAX));
        in.next_out = reinterpret_cast<Bytef*>(bytes.get() + done);
        in.avail_out = space;
        const int status = inflate(&in, Z_NO_FLUSH);
        done += space - in.avail_out;
        if (status == Z_STREAM_END) return {std::move(bytes), done};
        if (status != Z_OK) return {};
    }
}

// `plain` deflated at level 9 when that takes fewer than `limit` bytes.
std::optional<std::string> deflated_below(std::string_view plain, std::size_t limit)
{
    z_stream* deflater = Deflater::for_this_thread();
    if (limit < 2 || deflater == nullptr || plain.size() > UINT32_MAX) return std::nullopt;
    z_stream& out = *deflater;
    std::string result(limit - 1, '\0');
    out.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    out.avail_in = static_cast<uInt>(plain.size());
    out.next_out = reinterpret_cast<Bytef*>(result.data());
    out.avail_out = static_cast<uInt>(std::min<std::size_t>(result.size(), UINT32_MAX));
    if (!deflate_all(out, Z_FINISH)) return std::nullopt;
    result.resize(out.total_out);
    return result;
}

} // namespace

std::optional<std::string> deflated_smaller(std::string_view data)
{
    if (data.size() < 2) return std::nullopt;
    z_stream* inflater = Inflater::for_this_thread();
    z_stream* deflater = Deflater::for_this_thread();
    if (inflater == nullptr || deflater == nullptr) return std::nullopt;
    z_stream& in = *inflater;
    z_stream& out = *deflater;
    in.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    in.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), UINT32_MAX));
    if (in.avail_in != data.size()) return std::nullopt;
    // Room for one byte less than the old data: a result that fills it is no gain.
    std::string result(data.size() - 1, '\0');
    out.next_out = reinterpret_cast<Bytef*>(result.data());
    out.avail_out = static_cast<uInt>(result.size());
    std::string chunk(kChunk, '\0');
    for (;;) {
        in.next_out = reinterpret_cast<Bytef*>(chunk.data());
        in.avail_out = static_cast<uInt>(chunk.size());
        const int inflated = inflate(&in, Z_NO_FLUSH);
        // Z_BUF_ERROR here: the data ended before its stream did.
        if (inflated != Z_OK && inflated != Z_STREAM_END) return std::nullopt;
        out.next_in = reinterpret_cast<Bytef*>(chunk.data());
        out.avail_in = static_cast<uInt>(chunk.size() - in.avail_out);
        const int flush = inflated == Z_STREAM_END ? Z_FINISH : Z_NO_FLUSH;
        if (!deflate_all(out, flush)) return std::nullopt;
        if (flush == Z_FINISH) break;
    }
    result.resize(out.total_out);
    return result;
}

namespace
{

// `plain`, inflated rows of `rows` each led by its PNG predictor, with the predictors
// undone; none when it is not whole rows each led by a known predictor.
std::optional<std::string> without_predictors(std::string_view plain, const PngRows& rows)
{
    if (rows.colors < 1 || rows.colors > 32 || rows.columns < 1 ||
        (rows.bits != 1 && rows.bits != 2 && rows.bits != 4 && rows.bits != 8 && rows.bits != 16))
        return std::nullopt;
    if (plain.empty()) return std::nullopt;
    const std::size_t pixel_bits = static_cast<std::size_t>(rows.colors) * static_cast<std::size_t>(rows.bits);
    const std::size_t step = std::max<std::size_t>(1, pixel_bits / 8); // the byte to the left
    const std::size_t width = (pixel_bits * static_cast<std::size_t>(rows.columns) + 7) / 8;
    if (plain.size() % (width + 1) != 0) return std::nullopt;
    std::string out(plain.size() / (width + 1) * width, '\0');
    const auto* in = reinterpret_cast<const std::uint8_t*>(plain.data());
    auto* row = reinterpret_cast<std::uint8_t*>(out.data());
    const std::uint8_t* above = nullptr;
    for (std::size_t at = 0; at < plain.size(); at += width + 1, above = row, row += width) {
        const std::uint8_t predictor = in[at];
        const std::uint8_t* given = in + at + 1;
        for (std::size_t x = 0; x < width; ++x) {
            const int left = x >= step ? row[x - step] : 0;
            const int up = above != nullptr ? above[x] : 0;
            const int corner = above != nullptr && x >= step ? above[x - step] : 0;
            int guess = 0;
            switch (predictor) {
            case 0:
                break;
            case 1:
                guess = left;
                break;
            case 2:
                guess = up;
                break;
            case 3:
                guess = (left + up) / 2;
                break;
            case 4: {
                const int p = left + up - corner;
                const int to_left = std::abs(p - left);
                const int to_up = std::abs(p - up);
                const int to_corner = std::abs(p - corner);
                guess = to_left <= to_up && to_left <= to_corner ? left : to_up <= to_corner ? up : corner;
                break;
            }
            default:
                return std::nullopt;
            }
            row[x] = static_cast<std::uint8_t>(given[x] + guess);
        }
    }
    return out;
}

// `plain` deflated by libdeflate's level 6; none when it cannot be.
std::optional<std::string> quickly_deflated(std::string_view plain)
{
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    if (!compressor) return std::nullopt;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), plain.size());
    const std::unique_ptr<char[]> out(new char[bound]); // left uncleared, as libdeflate writes it
    const std::size_t size = libdeflate_zlib_compress(compressor.get(), plain.data(), plain.size(), out.get(), bound);
    if (size == 0) return std::nullopt;
    return std::string(out.get(), size);
}

// `plain` deflated again for good when that takes fewer than `limit` bytes: large data
// that deflates poorly keeps its quick deflate (`quick` when given), the rest is deflated
// at level 9.
std::optional<std::string> deflated_again(std::string_view plain, std::size_t limit, std::optional<std::string> quick)
{
    if (plain.size() >= kQuickFrom) {
        if (!quick) quick = quickly_deflated(plain);
        if (quick && quick->size() * 2 >= plain.size()) {
            if (quick->size() < limit) return quick;
            return std::nullopt;
        }
    }
    return deflated_below(plain, limit);
}

// Which forms of a stream's rows are worth deflating again: as stored (with its
// predictors) and without them, with the quick deflates that told.
struct Forms {
    bool stored = true;
    bool without_predictors = true;
    std::optional<std::string> quick_stored;
    std::optional<std::string> quick_without;
};

Forms forms_worth_deflating(std::string_view stored, std::string_view rows)
{
    Forms forms;
    if (stored.size() < kQuickFrom) return forms;
    forms.quick_stored = quickly_deflated(stored);
    forms.quick_without = quickly_deflated(rows);
    if (!forms.quick_stored || !forms.quick_without) return forms;
    const auto clearly_below = [](const std::string& a, const std::string& b) {
        return a.size() * (100 + kClearLeadPercent) < b.size() * 100;
    };
    forms.stored = !clearly_below(*forms.quick_without, *forms.quick_stored);
    forms.without_predictors = !clearly_below(*forms.quick_stored, *forms.quick_without);
    return forms;
}

} // namespace

std::optional<std::string> unpredicted(std::string_view data, const PngRows& rows)
{
    return without_predictors(inflated_whole(data).view(), rows);
}

FlateRecompression::FlateRecompression(std::vector<FlateStream> streams, const fs::path& folder, TaskQueue& queue)
    : made_(std::make_shared<Made>()), queue_(queue)
{
    made_->folder = folder;
    add(std::move(streams));
}

FlateRecompression::~FlateRecompression() = default;

void FlateRecompression::add(std::vector<FlateStream> streams)
{
    // The largest first, so no worker is left with a big one at the end.
    std::error_code ignored;
    std::vector<std::pair<std::uintmax_t, FlateStream>> sized;
    for (FlateStream& stream : streams)
        sized.emplace_back(stream.within ? stream.within->length : fs::file_size(stream.data, ignored),
                           std::move(stream));
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& entry : sized)
        queue_.add(queued({std::move(entry.second), nullptr, 0, std::nullopt}, made_, queue_));
}

TaskQueue::Task FlateRecompression::queued(Task task, std::shared_ptr<Made> made, TaskQueue& queue)
{
    return [task = std::make_shared<Task>(std::move(task)), made = std::move(made), &queue](std::stop_token) {
        work(std::move(*task), made, queue);
    };
}

void FlateRecompression::work(Task task, const std::shared_ptr<Made>& made, TaskQueue& queue)
{
    std::string name;
    {
        const std::scoped_lock lock(made->mutex);
        name = "flate-" + std::to_string(made->named++);
    }
    // A stream that cannot be read, inflated or written again keeps its stored data.
    try {
        std::optional<std::string> smaller;
        bool without_predictors_form = task.rows != nullptr;
        if (without_predictors_form) {
            smaller = deflated_again(*task.rows, task.stored_size, std::move(task.quick));
        } else {
            std::string data;
            if (task.stream.within) {
                data = read_file_bytes(task.stream.data, *task.stream.within);
            } else {
                data = read_text_file(task.stream.data);
                std::error_code ignored;
                fs::remove(task.stream.data, ignored);
            }
            // Empty when too large to hold whole, or broken: level 9 then takes it a
            // piece at a time, or finds it broken.
            const Inflated inflated = inflated_whole(data);
            const std::string_view plain = inflated.view();
            std::optional<std::string> rows;
            if (!plain.empty() && task.stream.predicted) rows = without_predictors(plain, *task.stream.predicted);
            if (plain.empty()) {
                smaller = deflated_smaller(data);
            } else if (!rows) {
                smaller = deflated_again(plain, data.size(), std::nullopt);
            } else {
                Forms forms = forms_worth_deflating(plain, *rows);
                if (forms.stored && forms.without_predictors) {
                    // The next free worker deflates the rows without predictors meanwhile.
                    queue.add_first(queued({task.stream, std::make_shared<const std::string>(std::move(*rows)),
                                            data.size(), std::move(forms.quick_without)},
                                           made, queue));
                }
                if (forms.stored) {
                    smaller = deflated_again(plain, data.size(), std::move(forms.quick_stored));
                } else {
                    smaller = deflated_again(*rows, data.size(), std::move(forms.quick_without));
                    without_predictors_form = true;
                }
            }
        }
        if (smaller) {
            const fs::path file = made->folder / name;
            write_text_file(file, *smaller);
            const std::scoped_lock lock(made->mutex);
            made->found.emplace_back(task.stream.key, Recompressed{file, without_predictors_form, smaller->size()});
        }
    } catch (const std::exception&) {
    }
}

std::map<std::string, Recompressed> FlateRecompression::smaller()
{
    queue_.wait();
    // A stream deflated both ways keeps the smaller; on a tie, its predictors.
    std::map<std::string, Recompressed> all;
    const std::scoped_lock lock(made_->mutex);
    for (auto& [key, made] : made_->found) {
        auto [at, added] = all.try_emplace(key, made);
        const bool better = made.size < at->second.size ||
                            (made.size == at->second.size && !made.unpredicted && at->second.unpredicted);
        if (!added && better) at->second = std::move(made);
    }
    return all;
}

} // namespace ruvo
