#pragma once
// Work of one step shared among a few threads of this process: body(0), …, body(count − 1),
// each index once, on no more threads than the step is given. A job's worker is one of
// several processes working at once, so by default a step takes only this process's
// share of the processors (thread_share()), not all of them: N jobs then start about one
// thread per processor between them, not N.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace ruvo
{

// The threads a step on the calling thread may run at once: the share of the job it works
// for as it is now (ThreadShareHere), or else what set_thread_share() set for the process,
// or else every processor the program may use (usable_processors()). At least 1.
unsigned thread_share();
// How a job's worker takes the share of the processors its parent hands it, and each new
// one as its job's share is re-sized; safe while other threads read thread_share(). 0:
// every processor the program may use again.
void set_thread_share(unsigned threads);

// While it lives, thread_share() on the calling thread, and on the threads its fan-outs
// start, is `threads`: how a job that runs in the program itself keeps its steps to its
// share of the processors. 0: the process's share.
class ThreadShareHere
{
  public:
    explicit ThreadShareHere(unsigned threads);
    // The same, the share read as it is each time: a running job's, re-sized as jobs start
    // and end beside it. It outlives this, and the fan-outs started under this end first.
    explicit ThreadShareHere(const std::atomic<unsigned>& threads);
    ~ThreadShareHere();
    ThreadShareHere(const ThreadShareHere&) = delete;
    ThreadShareHere& operator=(const ThreadShareHere&) = delete;

  private:
    std::atomic<unsigned> fixed_{0};
    const std::atomic<unsigned>* before_;
};

// The share of the thread that makes it, for the threads that thread starts to work with:
// how a step's threads keep to the share of the job that started the step.
class CarriedThreadShare
{
  public:
    CarriedThreadShare();
    // While the answer lives, the calling thread works with the share carried.
    [[nodiscard]] ThreadShareHere here() const { return ThreadShareHere(share_ != nullptr ? *share_ : unset_); }

  private:
    // Read as it is each time; none where the thread that made this worked for no job.
    const std::atomic<unsigned>* share_;
    const std::atomic<unsigned> unset_{0};
};

class FanOut
{
  public:
    // Starts body(i) for each i in [0, count) on up to `threads` threads of its own, the
    // next index going to the next thread free. No index starts once `stop` is requested
    // or a body has thrown. Throws std::system_error when not even one thread can start.
    FanOut(std::size_t count, std::function<void(std::size_t)> body, std::stop_token stop = {},
           std::size_t threads = thread_share());
    // Starts no further index, and waits for the bodies still running.
    ~FanOut();
    FanOut(const FanOut&) = delete;
    FanOut& operator=(const FanOut&) = delete;

    // Waits for the bodies to end; rethrows the exception the first failing body threw.
    void wait();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::vector<std::jthread> threads_;
};

// body(i) for each i in [0, count) on up to `threads` threads, the calling thread among
// them (alone when no other can start); returns once every body started has ended and
// rethrows the exception the first failing one threw. No index starts once `stop` is
// requested or a body has thrown.
void fan_out(std::size_t count, const std::function<void(std::size_t)>& body, std::stop_token stop = {},
             std::size_t threads = thread_share());

} // namespace ruvo
