/*
 * Links request ids to running calls, so that a stop sent by id reaches the stop source of each
 * call registered under it.
 */
#include "commands/waited_calls.h"

namespace ruvo
{

WaitedCalls::Call::Call(std::shared_ptr<WaitedCalls> owner, std::string request)
    : owner_(std::move(owner)), request_(std::move(request))
{
}

WaitedCalls::Call::~Call()
{
    // The weak pointer lets a handle outlive the registry; there is then no entry to remove.
    if (const std::shared_ptr<WaitedCalls> owner = owner_.lock()) owner->end(*this);
}

std::shared_ptr<WaitedCalls::Call> WaitedCalls::begin(const nlohmann::json& args)
{
    if (!args.is_object()) return nullptr;
    const auto found = args.find("request");
    if (found == args.end() || !found->is_string()) return nullptr;
    auto call = std::make_shared<Call>(shared_from_this(), found->get<std::string>());
    const std::lock_guard lock(mutex_);
    calls_.emplace(call->request_, call.get());
    return call;
}

void WaitedCalls::stop(std::string_view request)
{
    const std::lock_guard lock(mutex_);
    const auto [first, last] = calls_.equal_range(request);
    // Under the lock no listed call can finish its destructor, which needs the same lock to remove
    // its entry.
    for (auto at = first; at != last; ++at)
        at->second->source_.request_stop();
}

void WaitedCalls::end(Call& call)
{
    const std::lock_guard lock(mutex_);
    const auto [first, last] = calls_.equal_range(call.request_);
    for (auto at = first; at != last; ++at) {
        // Calls may share an id, so the entry is matched by address.
        if (at->second == &call) {
            calls_.erase(at);
            return;
        }
    }
}

} // namespace ruvo
