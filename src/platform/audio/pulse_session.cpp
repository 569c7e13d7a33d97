/*
 * Runs a PulseAudio connection on the calling thread, with no thread of its own: the main loop
 * advances only inside run_until. The constructor connects and waits there until the context is
 * ready, and finish waits there for one operation to end. Both waits stop at the caller's
 * deadline, and failures are thrown as EngineError.
 */
#include "platform/audio/pulse_session.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>

#include <algorithm>

#include "core/error.h"

namespace ruvo
{

PulseSession::PulseSession(SoundDeadline deadline)
{
    loop_ = pa_mainloop_new();
    if (loop_ == nullptr) throw EngineError::message("the sound server cannot be reached");
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Ruvo Document Converter");
    if (context_ == nullptr) {
        pa_mainloop_free(loop_);
        throw EngineError::message("the sound server cannot be reached");
    }
    try {
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            throw EngineError::message(last_error());
        }
        run_until([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; }, deadline);
    } catch (...) {
        // The destructor does not run when the constructor throws, so everything is released here,
        // the context before the loop it runs on.
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_mainloop_free(loop_);
        throw;
    }
}

PulseSession::~PulseSession()
{
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_mainloop_free(loop_);
}

std::string PulseSession::last_error() const
{
    return pa_strerror(pa_context_errno(context_));
}

void PulseSession::run_until(const std::function<bool()>& done, SoundDeadline deadline)
{
    // The condition is tested before the deadline, so one that already holds succeeds even when no
    // time is left.
    while (!done()) {
        const auto state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) throw EngineError::message(last_error());
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - SoundDeadline::clock::now());
        if (left.count() <= 0) throw EngineError::message(kSoundServerSilent);
        // Waits at most 100,000 microseconds a turn, which also keeps the value within an int.
        if (pa_mainloop_prepare(loop_, static_cast<int>(std::min<long long>(left.count(), 100'000))) < 0 ||
            pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0) {
            throw EngineError::message(last_error());
        }
    }
}

void PulseSession::finish(pa_operation* operation, SoundDeadline deadline)
{
    if (operation == nullptr) throw EngineError::message(last_error());
    try {
        run_until([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, deadline);
    } catch (...) {
        // After the cancel the operation's callback is no longer called, so it cannot touch data
        // the caller drops as the exception unwinds.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        throw;
    }
    pa_operation_unref(operation);
}

} // namespace ruvo
