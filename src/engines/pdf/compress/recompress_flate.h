#pragma once
// Flate streams deflated again at zlib's level 9 (large data that deflates poorly by
// libdeflate, quicker and smaller there), the streams side by side on this process's share
// of the processors, while the caller goes on with its own work. qpdf would use level 9 alone, in one
// thread, and also for the streams where it gains nothing.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/pdf/qpdf_objects.h"
#include "runtime/task_queue.h"

namespace ruvo
{

// The rows of data stored with PNG predictors (/DecodeParms with /Predictor 10 to 15).
struct PngRows {
    int colors = 1;
    int bits = 8; // per colour component
    int columns = 1;
    friend bool operator==(const PngRows&, const PngRows&) = default;
};

// The data (still encoded) of one Flate stream, by its qpdf object key: with `within`,
// those bytes of `data` (the PDF itself, kept as it is); otherwise all of `data`, a file
// of its own that is removed once read.
struct FlateStream {
    std::string key;
    std::filesystem::path data;
    std::optional<PngRows> predicted; // how its rows are predicted, when they are
    std::optional<FileBytes> within;
};

// `data` inflated and deflated again at level 9; none when that is not smaller than
// `data` or the data does not inflate to its end.
std::optional<std::string> deflated_smaller(std::string_view data);

// Inflated data of `rows` with the PNG predictors undone; none when it is not whole rows
// each led by a known predictor.
std::optional<std::string> unpredicted(std::string_view data, const PngRows& rows);

// A stream's new data, and whether its rows are no longer predicted (its /DecodeParms go).
struct Recompressed {
    std::filesystem::path data;
    bool unpredicted = false;
    std::size_t size = 0; // of `data`
};

class FlateRecompression
{
  public:
    // Starts on `streams` at once, on `queue`, beside other work handed to it; each
    // stream's own data file is removed once read, and what comes out smaller is written
    // into `folder`.
    FlateRecompression(std::vector<FlateStream> streams, const std::filesystem::path& folder, TaskQueue& queue);
    ~FlateRecompression();
    FlateRecompression(const FlateRecompression&) = delete;
    FlateRecompression& operator=(const FlateRecompression&) = delete;

    // More streams to work on, before smaller().
    void add(std::vector<FlateStream> streams);

    // Waits for the work to end (every task of the queue); the streams that came out
    // smaller, by key. A stream with predicted rows is also deflated with its predictors
    // undone (as qpdf recompresses it), whichever is smaller; on a large stream where a
    // quick deflate shows one form clearly smaller, only that one.
    std::map<std::string, Recompressed> smaller();

  private:
    // One way of deflating a stream again. A stream with predicted rows is read by one
    // task, which deflates the form worth it and, where both are, hands its rows without
    // predictors to a task of their own ahead of the streams waiting, so both run side by
    // side.
    struct Task {
        FlateStream stream;
        std::shared_ptr<const std::string> rows; // without predictors; none until read
        std::size_t stored_size = 0;             // of the stream's data, when `rows` is set
        std::optional<std::string> quick;        // `rows` quickly deflated, when already done
    };

    // What the tasks make, theirs as much as this one's: a task may outlive this.
    struct Made {
        std::filesystem::path folder;
        std::mutex mutex;
        std::size_t named = 0;
        // Each stream's results, one for each form deflated.
        std::vector<std::pair<std::string, Recompressed>> found;
    };

    static TaskQueue::Task queued(Task task, std::shared_ptr<Made> made, TaskQueue& queue);
    static void work(Task task, const std::shared_ptr<Made>& made, TaskQueue& queue);

    std::shared_ptr<Made> made_;
    TaskQueue& queue_;
};

} // namespace ruvo
