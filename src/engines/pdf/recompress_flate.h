#pragma once
// Flate streams deflated again at zlib's level 9, the streams side by side on the
// processors, while the caller goes on with its own work. qpdf would do the same in one
// thread, and also for the streams where it gains nothing.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ruvo
{

// The data (still encoded) of one Flate stream, by its qpdf object key.
struct FlateStream {
    std::string key;
    std::filesystem::path data;
};

// `data` inflated and deflated again at level 9; none when that is not smaller than
// `data` or the data does not inflate to its end.
std::optional<std::string> deflated_smaller(std::string_view data);

class FlateRecompression
{
  public:
    // Starts on `streams` at once; each stream's data file is removed once read, and
    // what comes out smaller is written into `folder`.
    FlateRecompression(std::vector<FlateStream> streams, const std::filesystem::path& folder, std::stop_token stop);
    ~FlateRecompression();
    FlateRecompression(const FlateRecompression&) = delete;
    FlateRecompression& operator=(const FlateRecompression&) = delete;

    // More streams to work on, before smaller().
    void add(std::vector<FlateStream> streams);

    // Waits for the work to end; the streams that came out smaller, by key, with their
    // new data's file.
    std::map<std::string, std::filesystem::path> smaller();

  private:
    void work(std::size_t worker);
    void finish(bool drop_waiting);

    std::filesystem::path folder_;
    std::stop_token stop_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<FlateStream> waiting_; // the largest first within each batch
    bool closed_ = false;
    std::size_t named_ = 0;
    // Each worker's results, so workers share nothing but the queue.
    std::vector<std::map<std::string, std::filesystem::path>> found_;
    std::vector<std::jthread> workers_;
};

} // namespace ruvo
