/*
 * Declares the table of libjack functions the program calls, as one X-macro list that both shapes
 * the table and drives its binding. TAMSEL_JACK_FUNCTIONS takes a macro and applies it to each
 * function name. This header applies it to make one pointer member per name, and the loader
 * applies it to bind each pointer by that same name. Adding or removing a name in the list changes
 * the member and its binding together. TryJack returns the bound table or nullptr, and callers
 * reach JACK only through its members.
 */
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

namespace tamsel {

// The JACK functions Tamsel calls, bound when a JACK port or the probe for a
// JACK server first needs them: converting or rendering never loads JACK.
#define TAMSEL_JACK_FUNCTIONS(X)                                                                                     \
    X(jack_client_open)                                                                                              \
    X(jack_client_close)                                                                                             \
    X(jack_activate)                                                                                                 \
    X(jack_deactivate)                                                                                               \
    X(jack_set_process_callback)                                                                                     \
    X(jack_on_shutdown)                                                                                              \
    X(jack_get_ports)                                                                                                \
    X(jack_free)                                                                                                     \
    X(jack_connect)                                                                                                  \
    X(jack_port_register)                                                                                            \
    X(jack_port_name)                                                                                                \
    X(jack_port_connected)                                                                                           \
    X(jack_port_get_buffer)                                                                                          \
    X(jack_port_type_get_buffer_size)                                                                                \
    X(jack_get_sample_rate)                                                                                          \
    X(jack_get_time)                                                                                                 \
    X(jack_last_frame_time)                                                                                          \
    X(jack_midi_clear_buffer)                                                                                        \
    X(jack_midi_event_reserve)                                                                                       \
    X(jack_ringbuffer_create)                                                                                        \
    X(jack_ringbuffer_free)                                                                                          \
    X(jack_ringbuffer_read_space)                                                                                    \
    X(jack_ringbuffer_write_space)                                                                                   \
    X(jack_ringbuffer_peek)                                                                                          \
    X(jack_ringbuffer_read)                                                                                          \
    X(jack_ringbuffer_read_advance)                                                                                  \
    X(jack_ringbuffer_write)

// Holds one function pointer per listed name, each nullptr until bound; callers get it only
// through TryJack, as a const table.
struct JackLibrary {
// decltype(&::name) gives each member the exact pointer type of the global declaration, so a name
// added to the list needs its declaration from one of the JACK headers included above, or this
// fails to compile.
#define TAMSEL_JACK_MEMBER(name) decltype(&::name) name = nullptr;
    // Expands to one member per listed function, in the list's order.
    TAMSEL_JACK_FUNCTIONS(TAMSEL_JACK_MEMBER)
#undef TAMSEL_JACK_MEMBER
};

// libjack, loaded on the first call, with what it prints by itself silenced;
// nullptr when it cannot be loaded.
[[nodiscard]] const JackLibrary* TryJack();

}  // namespace tamsel
