#pragma once

#include <rtmidi/rtmidi_c.h>

namespace tamsel {

// The functions of RtMidi's C interface that Tamsel calls, bound when the
// ALSA sequencer's ports are first listed. The C interface, unlike the C++
// classes, can be looked up by name at run time.
#define TAMSEL_RTMIDI_FUNCTIONS(X)                                                                                   \
    X(rtmidi_get_compiled_api)                                                                                       \
    X(rtmidi_out_create)                                                                                             \
    X(rtmidi_out_free)                                                                                               \
    X(rtmidi_get_port_count)                                                                                         \
    X(rtmidi_get_port_name)                                                                                          \
    X(rtmidi_open_port)                                                                                              \
    X(rtmidi_out_send_message)

struct RtMidiLibrary {
#define TAMSEL_RTMIDI_MEMBER(name) decltype(&::name) name = nullptr;
    TAMSEL_RTMIDI_FUNCTIONS(TAMSEL_RTMIDI_MEMBER)
#undef TAMSEL_RTMIDI_MEMBER
};

// librtmidi, loaded on the first call, with what ALSA and JACK print by
// themselves silenced; nullptr when it cannot be loaded.
[[nodiscard]] const RtMidiLibrary* TryRtMidi();

}  // namespace tamsel
