#pragma once

#include <fluidsynth.h>

namespace tamsel {

// The FluidSynth functions Tamsel calls, bound when the built-in synthesizer
// or a render first needs them: playing on a MIDI port never loads FluidSynth.
#define TAMSEL_FLUID_FUNCTIONS(X)                                                                                    \
    X(new_fluid_settings)                                                                                            \
    X(delete_fluid_settings)                                                                                         \
    X(fluid_settings_setint)                                                                                         \
    X(fluid_settings_setnum)                                                                                         \
    X(fluid_settings_setstr)                                                                                         \
    X(fluid_settings_foreach_option)                                                                                 \
    X(new_fluid_synth)                                                                                               \
    X(delete_fluid_synth)                                                                                            \
    X(fluid_synth_sfload)                                                                                            \
    X(fluid_synth_set_bank_offset)                                                                                   \
    X(fluid_synth_noteon)                                                                                            \
    X(fluid_synth_noteoff)                                                                                           \
    X(fluid_synth_key_pressure)                                                                                      \
    X(fluid_synth_cc)                                                                                                \
    X(fluid_synth_program_change)                                                                                    \
    X(fluid_synth_channel_pressure)                                                                                  \
    X(fluid_synth_pitch_bend)                                                                                        \
    X(fluid_synth_sysex)                                                                                             \
    X(fluid_synth_system_reset)                                                                                      \
    X(fluid_synth_write_float)                                                                                       \
    X(fluid_is_soundfont)                                                                                            \
    X(new_fluid_audio_driver2)                                                                                       \
    X(delete_fluid_audio_driver)                                                                                     \
    X(fluid_set_log_function)

struct FluidLibrary {
#define TAMSEL_FLUID_MEMBER(name) decltype(&::name) name = nullptr;
    TAMSEL_FLUID_FUNCTIONS(TAMSEL_FLUID_MEMBER)
#undef TAMSEL_FLUID_MEMBER
};

// FluidSynth, loaded on the first call, with its own logging and GLib's sent
// to the library log (see library_log.h) rather than the terminal: the
// library's callers report what went wrong. nullptr when it cannot be loaded.
[[nodiscard]] const FluidLibrary* TryFluid();

// The same where a synthesizer already exists, so the library was loaded.
[[nodiscard]] const FluidLibrary& Fluid();

}  // namespace tamsel
