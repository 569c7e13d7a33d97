#include "runtime/fan_out.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>

#include "runtime/processors.h"

namespace ruvo
{
namespace
{

// 0 while unset.
std::atomic<unsigned> set_share{0};
// The share of the job the calling thread works for; none while unset.
thread_local const std::atomic<unsigned>* share_here = nullptr;

// The indices of one fan-out, handed out to the threads that ask, and its first failure.
class IndexRunner
{
  public:
    IndexRunner(std::size_t count, std::function<void(std::size_t)> body, std::stop_token stop)
        : count_(count), body_(std::move(body)), stop_(std::move(stop))
    {
    }

    // Runs the next indices on the calling thread until none is left to start, with the
    // share of the thread that started the fan-out.
    void run()
    {
        const ThreadShareHere share = share_.here();
        for (std::size_t at; !ended() && (at = next_++) < count_;) {
            try {
                body_(at);
            } catch (...) {
                const std::lock_guard lock(failure_lock_);
                if (!failure_) failure_ = std::current_exception();
                failed_ = true;
            }
        }
    }

    void stop() { own_stop_.request_stop(); }

    void rethrow()
    {
        const std::lock_guard lock(failure_lock_);
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    bool ended() const { return failed_ || stop_.stop_requested() || own_stop_.stop_requested(); }

    const CarriedThreadShare share_;
    const std::size_t count_;
    const std::function<void(std::size_t)> body_;
    const std::stop_token stop_;
    std::stop_source own_stop_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex failure_lock_;
    std::exception_ptr failure_;
};

// Asked for `threads` (0 read as 1) for `count` indices.
std::size_t threads_for(std::size_t count, std::size_t threads)
{
    return std::min(std::max<std::size_t>(threads, 1), count);
}

} // namespace

unsigned thread_share()
{
    if (share_here != nullptr) {
        if (const unsigned here = share_here->load(); here != 0) return here;
    }
    const unsigned share = set_share.load();
    return share != 0 ? share : usable_processors();
}

ThreadShareHere::ThreadShareHere(unsigned threads) : ThreadShareHere(fixed_)
{
    fixed_.store(threads);
}

ThreadShareHere::ThreadShareHere(const std::atomic<unsigned>& threads) : before_(share_here)
{
    share_here = &threads;
}

ThreadShareHere::~ThreadShareHere()
{
    share_here = before_;
}

CarriedThreadShare::CarriedThreadShare() : share_(share_here) {}

void set_thread_share(unsigned threads)
{
    set_share.store(threads);
}

struct FanOut::Shared : IndexRunner {
    using IndexRunner::IndexRunner;
};

FanOut::FanOut(std::size_t count, std::function<void(std::size_t)> body, std::stop_token stop, std::size_t threads)
    : shared_(std::make_shared<Shared>(count, std::move(body), std::move(stop)))
{
    const std::size_t wanted = threads_for(count, threads);
    threads_.reserve(wanted);
    try {
        for (std::size_t i = 0; i < wanted; ++i)
            threads_.emplace_back([shared = shared_] { shared->run(); });
    } catch (const std::system_error&) {
        // Fewer threads only take longer; none would leave the work undone.
        if (threads_.empty()) throw;
    }
}

FanOut::~FanOut()
{
    shared_->stop();
}

void FanOut::wait()
{
    threads_.clear();
    shared_->rethrow();
}

void fan_out(std::size_t count, const std::function<void(std::size_t)>& body, std::stop_token stop, std::size_t threads)
{
    if (count == 0) return;
    IndexRunner shared(count, body, std::move(stop));
    {
        std::vector<std::jthread> helpers;
        const std::size_t wanted = threads_for(count, threads) - 1;
        helpers.reserve(wanted);
        try {
            for (std::size_t i = 0; i < wanted; ++i)
                helpers.emplace_back([&shared] { shared.run(); });
        } catch (const std::system_error&) {
        }
        shared.run();
    }
    shared.rethrow();
}

} // namespace ruvo
