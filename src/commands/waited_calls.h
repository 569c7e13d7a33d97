#pragma once
// The task commands the page still waits for, by the request id it gave the call (its
// argument "request"). A page that no longer waits for an answer (its screen was left,
// another file chosen) says so with stop_waiting and that id: the call's stop is
// requested, and work it runs in a worker ends that worker at once.

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo
{

class WaitedCalls : public std::enable_shared_from_this<WaitedCalls>
{
  public:
    class Call;

    // Held by a shared pointer: a call may outlive its dispatcher.
    static std::shared_ptr<WaitedCalls> make() { return std::shared_ptr<WaitedCalls>(new WaitedCalls()); }

    // Registers a call under its request id, before its task starts, so that a stop that
    // comes before the task runs still reaches it. Nothing when the arguments give no
    // request id (a text). The call is let go when the returned handle goes.
    std::shared_ptr<Call> begin(const nlohmann::json& args);
    // Stops every call of that request id still running; an id no call has (one that
    // ended) is no error.
    void stop(std::string_view request);

  private:
    WaitedCalls() = default;
    void end(Call& call);

    std::mutex mutex_;
    std::multimap<std::string, Call*, std::less<>> calls_;
};

class WaitedCalls::Call
{
  public:
    Call(std::shared_ptr<WaitedCalls> owner, std::string request);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    std::stop_token token() const { return source_.get_token(); }

  private:
    friend class WaitedCalls;
    std::weak_ptr<WaitedCalls> owner_;
    std::string request_;
    std::stop_source source_;
};

} // namespace ruvo
