/*
 * Binds RtMidi's C functions by name and silences ALSA and JACK once every one of them is bound.
 */
#include "output/rtmidi_library.h"

#include "io/shared_library.h"
#include "output/sound_library_quiet.h"

namespace tamsel {

namespace {

bool BindRtMidi(SharedLibrary& library, RtMidiLibrary& functions)
{
    bool bound = true;
// Binding goes on after a failure, and the result is true only when all the functions bound.
#define TAMSEL_RTMIDI_BIND(name) bound = library.Bind(functions.name, #name) && bound;
    TAMSEL_RTMIDI_FUNCTIONS(TAMSEL_RTMIDI_BIND)
#undef TAMSEL_RTMIDI_BIND
    if (!bound) return false;
    // RtMidi brings ALSA and JACK in with it.
    QuietLoadedSoundLibraries();
    return true;
}

}  // namespace

const RtMidiLibrary* TryRtMidi()
{
    return BoundOnce<RtMidiLibrary>(TAMSEL_RTMIDI_SONAME, &BindRtMidi);
}

}  // namespace tamsel
