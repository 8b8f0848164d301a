#pragma once

#include <memory>
#include <vector>

#include "output/pulse_library.h"

namespace tamsel {

// A stereo float stream to the session's sound server (PulseAudio, or
// PipeWire's server for PulseAudio clients) that asks for sound whenever its
// buffer has room for a quarter of it, so that the buffer stays nearly full.
// Sound is rendered on the client library's own thread at ordinary priority,
// as other clients of the server: raised to real-time above a server that
// runs at a low real-time priority (PulseAudio's 5), it outranked the server
// it feeds, and a busy machine dropped out more often, not less.
class PulseStream {
public:
    // Renders `frames` frames into the two channels.
    using Render = void (*)(void* data, float* left, float* right, int frames);

    // Nothing when the library or a server is not there, or the server
    // refuses the stream. `bufferFrames`: the buffer asked of the server.
    [[nodiscard]] static std::unique_ptr<PulseStream> Open(int rate, int bufferFrames, Render render, void* data);

    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;
    // Stops asking for sound before it returns.
    ~PulseStream();

private:
    PulseStream(const PulseLibrary& pulse, int bufferFrames, Render render, void* data);
    bool Connect(int rate, int bufferFrames);
    static void OnContextState(pa_context* context, void* data);
    static void OnStreamState(pa_stream* stream, void* data);
    static void OnWrite(pa_stream* stream, std::size_t bytes, void* data);
    void Write(std::size_t bytes);

    const PulseLibrary& m_Pulse;
    pa_threaded_mainloop* m_Loop = nullptr;
    pa_context* m_Context = nullptr;
    pa_stream* m_Stream = nullptr;
    Render m_Render;
    void* m_Data;
    // The stream thread's only: channels rendered before they are interleaved.
    std::vector<float> m_Left;
    std::vector<float> m_Right;
};

}  // namespace tamsel
