/*
 * Declares the table of PulseAudio client functions the built-in synthesizer's stream uses: the
 * threaded main loop, the context that connects to the server, and the playback stream with its
 * state and write callbacks. As with JACK, TAMSEL_PULSE_FUNCTIONS is an X-macro. This header
 * applies it to make one pointer member per name, and the loader applies it to bind each one by
 * name, so the list alone decides both. TryPulse returns the bound table or nullptr.
 */
#pragma once

#include <pulse/context.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace tamsel {

// The PulseAudio client functions the built-in synthesizer's own stream
// calls (PipeWire's sound server answers them too), bound when it first
// opens one: nothing else loads the library.
#define TAMSEL_PULSE_FUNCTIONS(X)                                                                                    \
    X(pa_threaded_mainloop_new)                                                                                      \
    X(pa_threaded_mainloop_free)                                                                                     \
    X(pa_threaded_mainloop_start)                                                                                    \
    X(pa_threaded_mainloop_stop)                                                                                     \
    X(pa_threaded_mainloop_lock)                                                                                     \
    X(pa_threaded_mainloop_unlock)                                                                                   \
    X(pa_threaded_mainloop_wait)                                                                                     \
    X(pa_threaded_mainloop_signal)                                                                                   \
    X(pa_threaded_mainloop_get_api)                                                                                  \
    X(pa_context_new)                                                                                                \
    X(pa_context_unref)                                                                                              \
    X(pa_context_connect)                                                                                            \
    X(pa_context_disconnect)                                                                                         \
    X(pa_context_get_state)                                                                                          \
    X(pa_context_set_state_callback)                                                                                 \
    X(pa_stream_new)                                                                                                 \
    X(pa_stream_unref)                                                                                               \
    X(pa_stream_connect_playback)                                                                                    \
    X(pa_stream_disconnect)                                                                                          \
    X(pa_stream_get_state)                                                                                           \
    X(pa_stream_set_state_callback)                                                                                  \
    X(pa_stream_set_write_callback)                                                                                  \
    X(pa_stream_begin_write)                                                                                         \
    X(pa_stream_write)

// One pointer per listed name, nullptr until bound; reached only as the const table TryPulse
// returns.
struct PulseLibrary {
// The member type comes from the global declaration, so each listed name must be declared by
// pulse/context.h, pulse/stream.h or pulse/thread-mainloop.h as included above.
#define TAMSEL_PULSE_MEMBER(name) decltype(&::name) name = nullptr;
    // One member per function, in list order.
    TAMSEL_PULSE_FUNCTIONS(TAMSEL_PULSE_MEMBER)
#undef TAMSEL_PULSE_MEMBER
};

// The PulseAudio client library, loaded on the first call; nullptr when it
// cannot be loaded.
[[nodiscard]] const PulseLibrary* TryPulse();

}  // namespace tamsel
