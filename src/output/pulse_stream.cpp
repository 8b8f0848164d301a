/*
 * Plays stereo float sound through the PulseAudio client library's threaded main loop. Open checks
 * the library and its arguments, builds the object with one scratch buffer of bufferFrames floats
 * per channel, then Connect creates the loop, context and playback stream and, holding the loop
 * lock, waits until both are ready or have failed. The state callbacks only wake that wait. The
 * write callback runs on the loop's thread and calls Write, which has the render function fill
 * both channels and then interleaves them into the server's buffer. The destructor stops the loop
 * before it releases the stream and context.
 */
#include "output/pulse_stream.h"

#include <algorithm>
#include <cstdint>

namespace tamsel {

namespace {

// One interleaved frame holds a left float and a right float, and every byte count below is a
// whole number of frames.
constexpr std::size_t kFrameBytes = 2 * sizeof(float);

}  // namespace

std::unique_ptr<PulseStream> PulseStream::Open(int rate, int bufferFrames, Render render, void* data)
{
    const PulseLibrary* pulse = TryPulse();
    // A missing library, or a zero or negative rate or buffer size, gives no stream, and nothing
    // is created.
    if (!pulse || rate <= 0 || bufferFrames <= 0) return nullptr;
    std::unique_ptr<PulseStream> stream(new PulseStream(*pulse, bufferFrames, render, data));
    // When Connect fails, the unique_ptr's destructor releases whatever Connect had already made.
    if (!stream->Connect(rate, bufferFrames)) return nullptr;
    return stream;
}

PulseStream::PulseStream(const PulseLibrary& pulse, int bufferFrames, Render render, void* data)
    : m_Pulse(pulse), m_Render(render), m_Data(data), m_Left(static_cast<std::size_t>(bufferFrames)), m_Right(m_Left.size())
{
}

PulseStream::~PulseStream()
{
    // Once the loop has stopped, no callback runs.
    if (m_Loop) m_Pulse.pa_threaded_mainloop_stop(m_Loop);
    // The stream is released before the context it was made on, and the context before the loop it
    // runs on.
    if (m_Stream) {
        m_Pulse.pa_stream_disconnect(m_Stream);
        m_Pulse.pa_stream_unref(m_Stream);
    }
    if (m_Context) {
        m_Pulse.pa_context_disconnect(m_Context);
        m_Pulse.pa_context_unref(m_Context);
    }
    if (m_Loop) m_Pulse.pa_threaded_mainloop_free(m_Loop);
}

bool PulseStream::Connect(int rate, int bufferFrames)
{
    m_Loop = m_Pulse.pa_threaded_mainloop_new();
    if (!m_Loop) return false;
    m_Context = m_Pulse.pa_context_new(m_Pulse.pa_threaded_mainloop_get_api(m_Loop), "Tamsel");
    if (!m_Context) return false;
    // This is set before connecting, so every change of the context's state wakes the wait below.
    m_Pulse.pa_context_set_state_callback(m_Context, &PulseStream::OnContextState, this);
    // PA_CONTEXT_NOAUTOSPAWN makes the connection fail when no server runs, instead of starting
    // one.
    if (m_Pulse.pa_context_connect(m_Context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    // The lock is taken before the loop starts, so callbacks cannot signal before this thread
    // waits. pa_threaded_mainloop_wait releases the lock while it sleeps.
    m_Pulse.pa_threaded_mainloop_lock(m_Loop);
    if (m_Pulse.pa_threaded_mainloop_start(m_Loop) < 0) {
        m_Pulse.pa_threaded_mainloop_unlock(m_Loop);
        return false;
    }
    pa_context_state_t contextState = PA_CONTEXT_UNCONNECTED;
    // The loop ends on READY, or on a failed or terminated state, which PA_CONTEXT_IS_GOOD
    // rejects.
    while ((contextState = m_Pulse.pa_context_get_state(m_Context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(contextState))
        m_Pulse.pa_threaded_mainloop_wait(m_Loop);
    bool ready = contextState == PA_CONTEXT_READY;
    if (ready) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(rate), 2};
        m_Stream = m_Pulse.pa_stream_new(m_Context, "Tamsel", &format, nullptr);
        ready = m_Stream != nullptr;
    }
    if (ready) {
        m_Pulse.pa_stream_set_state_callback(m_Stream, &PulseStream::OnStreamState, this);
        m_Pulse.pa_stream_set_write_callback(m_Stream, &PulseStream::OnWrite, this);
        // This is the target length asked of the server. For example, 1024 frames give 8192 bytes.
        const auto bytes = static_cast<std::uint32_t>(static_cast<std::size_t>(bufferFrames) * kFrameBytes);
        pa_buffer_attr attributes{};
        // A value of -1 leaves maxlength, prebuf and fragsize to the server's defaults.
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = bytes;
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        // The server asks for more once a quarter of the target has room: 8192 bytes give a minreq
        // of 2048, which is 256 frames.
        attributes.minreq = bytes / 4;
        attributes.fragsize = static_cast<std::uint32_t>(-1);
        ready = m_Pulse.pa_stream_connect_playback(m_Stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0;
    }
    if (ready) {
        pa_stream_state_t streamState = PA_STREAM_UNCONNECTED;
        while ((streamState = m_Pulse.pa_stream_get_state(m_Stream)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState))
            m_Pulse.pa_threaded_mainloop_wait(m_Loop);
        ready = streamState == PA_STREAM_READY;
    }
    // Every path after the lock was taken and the loop started ends here, so the lock is released
    // whichever step failed.
    m_Pulse.pa_threaded_mainloop_unlock(m_Loop);
    return ready;
}

void PulseStream::OnContextState(pa_context*, void* data)
{
    auto* self = static_cast<PulseStream*>(data);
    // This only wakes the waits in Connect, which read the state again themselves.
    self->m_Pulse.pa_threaded_mainloop_signal(self->m_Loop, 0);
}

void PulseStream::OnStreamState(pa_stream*, void* data)
{
    auto* self = static_cast<PulseStream*>(data);
    self->m_Pulse.pa_threaded_mainloop_signal(self->m_Loop, 0);
}

void PulseStream::OnWrite(pa_stream*, std::size_t bytes, void* data)
{
    // This runs on the loop's thread for the `bytes` the server wants filled.
    static_cast<PulseStream*>(data)->Write(bytes);
}

void PulseStream::Write(std::size_t bytes)
{
    // A trailing part of a frame is never written.
    while (bytes >= kFrameBytes) {
        void* buffer = nullptr;
        std::size_t size = bytes;
        // The server may offer less than was asked. A failed, empty or smaller-than-a-frame offer
        // ends writing for this callback.
        if (m_Pulse.pa_stream_begin_write(m_Stream, &buffer, &size) < 0 || !buffer || size < kFrameBytes) return;
        // The frame count is bounded by the offer, the request and the scratch size. An offer of
        // 8192 bytes, a request of 4096 and a 256-frame buffer (2048 bytes) give 256 frames.
        const std::size_t frames = std::min({size, bytes, m_Left.size() * kFrameBytes}) / kFrameBytes;
        m_Render(m_Data, m_Left.data(), m_Right.data(), static_cast<int>(frames));
        auto* out = static_cast<float*>(buffer);
        for (std::size_t i = 0; i < frames; ++i) {
            out[2 * i] = m_Left[i];
            out[2 * i + 1] = m_Right[i];
        }
        // When a write fails, the rest of the request goes unfilled until the next callback.
        if (m_Pulse.pa_stream_write(m_Stream, buffer, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
        bytes -= frames * kFrameBytes;
    }
}

}  // namespace tamsel
