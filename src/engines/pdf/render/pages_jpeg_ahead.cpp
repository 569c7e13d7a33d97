/*
 * Runs render_pages_jpeg on a worker thread and queues the paths it writes for next() to hand out.
 * The queue, the progress, the error and the finished flag are shared under one mutex, and the
 * condition variable wakes whoever waits in next().
 */
#include "engines/pdf/render/pages_jpeg_ahead.h"

#include "engines/pdf/render/pages_jpeg.h"

namespace ruvo
{

PagesJpegAhead::PagesJpegAhead(const std::filesystem::path& pdf, const std::filesystem::path& folder, int dpi,
                               std::stop_token stop, PageShare share)
{
    worker_ = std::jthread([this, pdf, folder, dpi, share](std::stop_token own_stop) {
        try {
            render_pages_jpeg(
                pdf, folder, dpi,
                [this](const DrawnPage& drawn) {
                    const std::lock_guard lock(mutex_);
                    ready_.push_back(drawn.picture);
                    drawn_ = Drawn{drawn.drawn, drawn.of, drawn.count};
                    changed_.notify_all();
                },
                own_stop, share);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        // Reached after an error too, since a waiting next() wakes only for a picture or for this
        // flag.
        const std::lock_guard lock(mutex_);
        finished_ = true;
        changed_.notify_all();
    });
    // Set up after the worker exists: if a stop was already requested, the callback runs right
    // here.
    forward_stop_.emplace(std::move(stop), [this] { worker_.request_stop(); });
}

PagesJpegAhead::~PagesJpegAhead()
{
    // Removing the callback waits for one running on another thread, so none can touch worker_
    // afterwards.
    forward_stop_.reset();
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

std::optional<std::filesystem::path> PagesJpegAhead::next()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // Checked before the queue, so an error drops the pictures still waiting in it.
    if (error_) std::rethrow_exception(error_);
    if (!ready_.empty()) {
        std::filesystem::path picture = std::move(ready_.front());
        ready_.pop_front();
        return picture;
    }
    return std::nullopt;
}

PagesJpegAhead::Drawn PagesJpegAhead::drawn() const
{
    const std::lock_guard lock(mutex_);
    return drawn_;
}

} // namespace ruvo
