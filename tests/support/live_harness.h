/*
 * Starts a child process behind a named pipe and talks to it in JSON lines: requests go out from
 * the test's thread, while a runner thread splits the child's standard output into parsed lines.
 * These are kept in arrival order and never dropped, so a wait first looks at what has already
 * come. One mutex guards the lines and the exit state, and a condition variable wakes a waiting
 * test.
 */
#pragma once
// The real program's commands, queue and engines in ruvo-harness --stdio, driven by a test.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/child_process.h"
#include "platform/folders.h"

#include "support/waits.h"

namespace ruvo::testing
{

// The harness, fed one request at a time through a named pipe so that a test can
// answer what it sees (cancel a job while its program runs).
class LiveHarness
{
  public:
    explicit LiveHarness(const std::filesystem::path& dir) : fifo_(dir / "requests.fifo")
    {
        // The path must not exist yet, since mkfifo fails on an existing file: two harnesses need
        // two folders.
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        const auto harness = executable_path()->parent_path() / "ruvo-harness";
        // The shell puts the pipe on standard input, then replaces itself with the harness. "sh"
        // fills $0 and the pipe's path $1; after the shift, "$@" is the harness and --stdio.
        ChildCommand command{
            "/bin/sh",
            {"-c", "input=$1; shift; exec \"$@\" < \"$input\"", "sh", fifo_.string(), harness.string(), "--stdio"}};
        // Has to start before the open below, because opening a pipe for writing blocks until a
        // reader has it open.
        runner_ = std::thread([this, command] {
            ChildRunOptions options;
            options.time_limit = 3 * testing::kJobLimit;
            options.on_stdout = [this](std::string_view chunk) { take(chunk); };
            const ChildResult result = run_child(command, options);
            std::lock_guard lock(mutex_);
            exit_code_ = result.exit_code;
            exited_ = true;
            changed_.notify_all();
        });
        // Close-on-exec keeps other programs the test starts from inheriting the write end, which
        // would hold off the end of the harness's input.
        fd_ = ::open(fifo_.c_str(), O_WRONLY | O_CLOEXEC); // waits for the harness to open its end
        EXPECT_GE(fd_, 0);
    }

    ~LiveHarness() { finish(); }

    void send(const nlohmann::json& request)
    {
        const std::string line = request.dump() + "\n";
        // ASSERT_EQ leaves only this function, so call() still goes on to wait after a failed
        // write.
        ASSERT_EQ(::write(fd_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Sends a request and waits for its reply.
    nlohmann::json call(const std::string& cmd, const nlohmann::json& args)
    {
        const int id = next_id_++;
        send({{"id", id}, {"cmd", cmd}, {"args", args}});
        return wait_for([&](const nlohmann::json& line) { return line.contains("id") && line["id"] == id; });
    }

    std::vector<std::string> enqueue(const std::string& tool, const std::vector<std::filesystem::path>& inputs,
                                     const nlohmann::json& options, const std::filesystem::path& out_dir)
    {
        nlohmann::json paths = nlohmann::json::array();
        for (const auto& input : inputs)
            paths.push_back(input.string());
        const auto reply =
            call("enqueue_jobs", {{"tool", tool}, {"inputs", paths}, {"options", options}, {"outputDir", out_dir}});
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        return reply.value("result", std::vector<std::string>{});
    }

    // Runs `match` with the mutex held, so it must not call lines() or start another wait. On exit
    // or timeout the test gets a failure and the caller a null value.
    nlohmann::json wait_for(const std::function<bool(const nlohmann::json&)>& match,
                            std::chrono::seconds limit = testing::kJobLimit)
    {
        std::unique_lock lock(mutex_);
        std::size_t seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // `seen` stays valid across the sleeps because lines are only appended, so a wake-up
            // tests just the new ones. Scanning before the look at exited_ still finds a line that
            // came right before the program ended.
            for (; seen < lines_.size(); ++seen)
                if (match(lines_[seen])) return lines_[seen];
            if (exited_ || changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
                ADD_FAILURE() << "no such line";
                return nlohmann::json();
            }
        }
    }

    nlohmann::json wait_for_status(const std::string& job, const std::string& state)
    {
        return wait_for([&](const nlohmann::json& line) {
            return line.value("event", "") == "job://status" && line["payload"]["id"] == job &&
                   line["payload"]["status"]["state"] == state;
        });
    }

    // Ends the input; the harness exits once every job has ended.
    int finish()
    {
        // Closing the pipe ends the harness's input, and the join makes exit_code_ readable
        // without the lock. A second call skips both steps, so a test may call this before the
        // destructor does.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (runner_.joinable()) runner_.join();
        return exit_code_;
    }

    // Every line so far.
    std::vector<nlohmann::json> lines()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

    // The job's final status object, once it has one.
    nlohmann::json final_status(const std::string& job)
    {
        return wait_for([&](const nlohmann::json& line) {
            if (line.value("event", "") != "job://status" || line["payload"]["id"] != job) return false;
            const std::string state = line["payload"]["status"]["state"];
            return state == "done" || state == "failed" || state == "cancelled";
        })["payload"]["status"];
    }

    // The job's progress events; NaN for one that carried no figure (null).
    std::vector<double> progress_of(const std::string& job)
    {
        std::vector<double> values;
        for (const auto& line : lines()) {
            if (line.value("event", "") != "job://progress" || line["payload"]["id"] != job) continue;
            const nlohmann::json& progress = line["payload"]["progress"];
            values.push_back(progress.is_null() ? std::numeric_limits<double>::quiet_NaN() : progress.get<double>());
        }
        return values;
    }

  private:
    void take(std::string_view chunk)
    {
        std::lock_guard lock(mutex_);
        partial_.append(chunk);
        // A chunk can end in the middle of a line: {"id":1 followed by } and a line feed gives one
        // parsed line, and whatever comes after the line feed waits for the next chunk.
        for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
            lines_.push_back(nlohmann::json::parse(partial_.substr(0, end)));
            partial_.erase(0, end + 1);
        }
        changed_.notify_all();
    }

    std::filesystem::path fifo_;
    int fd_ = -1;
    int next_id_ = 1;
    std::thread runner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string partial_;
    std::vector<nlohmann::json> lines_;
    bool exited_ = false;
    int exit_code_ = -1;
};

} // namespace ruvo::testing
