#pragma once

namespace tamsel {

// Turns off what JACK and ALSA print on the terminal by themselves, in those
// of them already in the process (brought in by RtMidi, FluidSynth or our own
// JACK binding); loads neither. It changes process-wide settings of theirs.
void QuietLoadedSoundLibraries();

}  // namespace tamsel
