#include "engines/pdf/recompress_flate.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>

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

class Inflater
{
  public:
    Inflater() { ready_ = inflateInit(&stream_) == Z_OK; }
    ~Inflater()
    {
        if (ready_) inflateEnd(&stream_);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

  private:
    z_stream stream_{};
    bool ready_ = false;
};

class Deflater
{
  public:
    Deflater() { ready_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK; }
    ~Deflater()
    {
        if (ready_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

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

std::optional<std::string> deflated_smaller(std::string_view data)
{
    if (data.size() < 2) return std::nullopt;
    Inflater inflater;
    Deflater deflater;
    if (!inflater.ready() || !deflater.ready()) return std::nullopt;
    z_stream& in = inflater.stream();
    z_stream& out = deflater.stream();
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

FlateRecompression::FlateRecompression(std::vector<FlateStream> streams, const fs::path& folder, std::stop_token stop)
    : folder_(folder), stop_(std::move(stop))
{
    add(std::move(streams));
    const std::size_t count = std::max(1U, std::thread::hardware_concurrency());
    found_.resize(count);
    for (std::size_t worker = 0; worker < count; ++worker)
        workers_.emplace_back([this, worker] { work(worker); });
}

FlateRecompression::~FlateRecompression()
{
    finish(true);
}

void FlateRecompression::add(std::vector<FlateStream> streams)
{
    // The largest first, so no worker is left with a big one at the end.
    std::error_code ignored;
    std::vector<std::pair<std::uintmax_t, FlateStream>> sized;
    for (FlateStream& stream : streams)
        sized.emplace_back(fs::file_size(stream.data, ignored), std::move(stream));
    std::stable_sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::scoped_lock lock(mutex_);
    for (auto& entry : sized)
        waiting_.push_back(std::move(entry.second));
    changed_.notify_all();
}

void FlateRecompression::finish(bool drop_waiting)
{
    {
        const std::scoped_lock lock(mutex_);
        if (drop_waiting) waiting_.clear();
        closed_ = true;
    }
    changed_.notify_all();
    workers_.clear();
}

void FlateRecompression::work(std::size_t worker)
{
    for (;;) {
        FlateStream stream;
        std::string name;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait(lock, stop_, [this] { return !waiting_.empty() || closed_; })) return;
            if (waiting_.empty()) return;
            stream = std::move(waiting_.front());
            waiting_.pop_front();
            name = "flate-" + std::to_string(named_++);
        }
        // A stream that cannot be read, inflated or written again keeps its stored data.
        try {
            const std::string data = read_text_file(stream.data);
            std::error_code ignored;
            fs::remove(stream.data, ignored);
            if (const std::optional<std::string> smaller = deflated_smaller(data)) {
                const fs::path file = folder_ / name;
                write_text_file(file, *smaller);
                found_[worker].emplace(stream.key, file);
            }
        } catch (const std::exception&) {
        }
    }
}

std::map<std::string, fs::path> FlateRecompression::smaller()
{
    finish(false);
    std::map<std::string, fs::path> all;
    for (auto& found : found_)
        all.merge(found);
    return all;
}

} // namespace ruvo
