#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/midi_output.h"

namespace tamsel {

// The MIDI output ports of the ALSA sequencer, through RtMidi. Without the
// sequencer (no sound card driver loaded) it offers no port.
class RtMidiPortProvider final : public PortProvider {
public:
    std::vector<PortCaps> Enumerate() override;
    std::unique_ptr<MidiOutput> Create(const PortCaps& caps) override;

    // Whether this RtMidi was built with ALSA.
    [[nodiscard]] static bool AlsaCompiled();
};

}  // namespace tamsel
