#pragma once
// Steps that each wait on a child program (the text recognition of a document's pages),
// run on threads of their own, up to a number of them at once. The first step to fail
// stops the others, and its error is the one that counts; once the object is gone no
// step runs any more.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ruvo
{

class SideBySide
{
  public:
    // A stop request on `stop` (the job's) stops every step too.
    SideBySide(std::size_t width, std::stop_token stop);
    // Stops the steps that still run and waits for them.
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Stopped by the job's stop, by the failure of any step, or when this object goes:
    // the token every step is given, and the one for work feeding the steps.
    std::stop_token stop_token() const { return stop_.get_token(); }

    // Waits until fewer than `width` steps run, calling `ended` with the number of steps
    // ended so far each time one ends. Throws once a step has failed: Cancelled after a
    // stop request of the job, else the first failure.
    void wait_for_room(const std::function<void(std::size_t)>& ended);
    // Waits for every step as above.
    void wait_for_all(const std::function<void(std::size_t)>& ended);
    // Starts a step; call after wait_for_room.
    void start(std::function<void(std::stop_token)> step);
    // Throws as wait_for_room does once a step has failed; else nothing.
    void throw_if_failed();
    std::size_t ended() const;

  private:
    struct Slot {
        std::jthread thread;
        bool running = false;
    };
    void wait_until(std::size_t most_running, const std::function<void(std::size_t)>& ended);
    [[noreturn]] void throw_failure() const;
    std::size_t running() const;

    std::stop_token job_stop_;
    std::stop_source stop_;
    std::optional<std::stop_callback<std::function<void()>>> forward_stop_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t ended_ = 0;
    std::exception_ptr failure_;
};

} // namespace ruvo
