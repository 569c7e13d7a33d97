/*
 * Records one source in three steps that must come in order: find() connects and learns the
 * source's rate and channels, open() creates the stream and asks the server to record, and start()
 * waits until the stream is ready and then hands the main loop to a thread. The callbacks reach
 * the delivery function through the Running object, given to the library as a raw pointer. The
 * destructor takes the loop back from the thread before it touches the stream.
 */
#include "platform/audio/sound_stream.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/error.h"

namespace ruvo
{
namespace
{

// Deliveries of about 20 ms keep the tracks' gap filling fine-grained.
constexpr pa_usec_t kFragmentMicros = 20'000;

struct FoundSource {
    std::string name;
    bool found = false;
    pa_sample_spec spec{};
};

void keep_source_spec(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol != 0 || info == nullptr) return;
    auto& found = *static_cast<FoundSource*>(userdata);
    // The server also takes numbers and "@DEFAULT_SOURCE@" for names: only the exact
    // name a listing gives counts.
    if (info->name == nullptr || found.name != info->name) return;
    // Stays false when the server knows no such source, since the callback then comes without
    // info; find() turns that into a null result.
    found.found = true;
    found.spec = info->sample_spec;
}

} // namespace

struct SoundStream::Running {
    SoundDelivery deliver;
    pa_stream* stream = nullptr;
    std::atomic<bool> stop{false};
    // A plain bool is enough because start() sets it before creating the thread that reads it.
    bool started = false; // past the wait for the server
    std::thread loop_thread;

    static void on_read(pa_stream* stream, size_t, void* userdata)
    {
        auto& self = *static_cast<Running*>(userdata);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            // Zero bytes means the buffer is empty, and an empty buffer must not be dropped.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
            // No data with a size is a hole in the stream: the tracks fill gaps themselves.
            if (data != nullptr) {
                // The span counts samples, not frames: 7680 bytes are 1920 floats, or 960 stereo
                // frames.
                self.deliver(std::span(static_cast<const float*>(data), bytes / sizeof(float)));
            }
            // Holes are dropped too, or the next peek would return the same one again.
            pa_stream_drop(stream);
        }
    }

    static void on_state(pa_stream* stream, void* userdata)
    {
        auto& self = *static_cast<Running*>(userdata);
        // Before the stream has started, a failure is thrown by start() instead of being printed
        // here.
        if (!self.started || pa_stream_get_state(stream) != PA_STREAM_FAILED) return;
        std::fprintf(stderr, "audio stream error: %s\n", pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
    }
};

SoundStream::SoundStream(std::unique_ptr<PulseSession> session, std::string source, SoundFormat format)
    : session_(std::move(session)), source_(std::move(source)), format_(format)
{
}

std::unique_ptr<SoundStream> SoundStream::find(const std::string& source, SoundDeadline deadline)
{
    auto session = std::make_unique<PulseSession>(deadline);
    FoundSource found{source};
    session->finish(pa_context_get_source_info_by_name(session->context(), source.c_str(), keep_source_spec, &found),
                    deadline);
    if (!found.found) return nullptr;
    const SoundFormat format{found.spec.rate, found.spec.channels};
    return std::unique_ptr<SoundStream>(new SoundStream(std::move(session), source, format));
}

void SoundStream::open(SoundDelivery deliver)
{
    // Asking for the source's own rate and channels leaves only the sample type to convert.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, format_.sample_rate, static_cast<std::uint8_t>(format_.channels)};
    if (!pa_sample_spec_valid(&spec)) throw EngineError::message("unsupported audio format");
    auto running = std::make_unique<Running>();
    running->deliver = std::move(deliver);
    running->stream = pa_stream_new(session_->context(), "Recording", &spec, nullptr);
    if (running->stream == nullptr) throw EngineError::message(session_->last_error());
    // Stored before connecting, so that if the connect below throws, the destructor still releases
    // the stream.
    running_ = std::move(running);
    pa_stream_set_read_callback(running_->stream, Running::on_read, running_.get());
    pa_stream_set_state_callback(running_->stream, Running::on_state, running_.get());

    pa_buffer_attr attributes{};
    // The largest value leaves the buffer's maximum length to the server.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // For 48000 Hz stereo, 20 ms is 960 frames of 8 bytes, so 7680 bytes.
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMicros, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(running_->stream, source_.c_str(), &attributes, flags) < 0) {
        throw EngineError::message(session_->last_error());
    }
}

void SoundStream::start(SoundDeadline deadline)
{
    if (!running_) throw EngineError::message("the recording was not opened");
    pa_stream* stream = running_->stream;
    session_->run_until(
        [&] {
            // The loop runs on the calling thread during this wait, so an error thrown here
            // reaches the caller of start().
            const auto state = pa_stream_get_state(stream);
            if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
                throw EngineError::message(session_->last_error());
            }
            return state == PA_STREAM_READY;
        },
        deadline);
    running_->started = true;
    running_->loop_thread = std::thread([running = running_.get(), loop = session_->loop()] {
        while (!running->stop.load()) {
            // Blocks until there is something to do, so setting the stop flag alone would not end
            // the thread.
            if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
        }
    });
}

SoundStream::~SoundStream()
{
    if (!running_) return;
    if (running_->loop_thread.joinable()) {
        // The flag is set before the wakeup, so the woken loop sees it. The main loop is not
        // thread-safe, so the stream is left alone until the join.
        running_->stop = true;
        pa_mainloop_wakeup(session_->loop());
        running_->loop_thread.join();
    }
    // Cleared first, so disconnecting cannot call back into the Running object about to be freed.
    pa_stream_set_read_callback(running_->stream, nullptr, nullptr);
    pa_stream_set_state_callback(running_->stream, nullptr, nullptr);
    pa_stream_disconnect(running_->stream);
    pa_stream_unref(running_->stream);
}

} // namespace ruvo
