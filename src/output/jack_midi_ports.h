#pragma once

#include <memory>
#include <vector>

#include "output/midi_output.h"
#include "output/realtime_watch.h"

namespace tamsel {

struct JackClient;

// The MIDI input ports of a running JACK server, played to through a JACK
// client of our own. Unlike RtMidi's, it takes system-exclusive messages as
// long as a JACK port buffer holds, and sends nothing before the connection
// is in JACK's graph, so opening a port does not wait for the graph.
class JackMidiPortProvider final : public PortProvider {
public:
    explicit JackMidiPortProvider(RealtimeWatch* realtimeWatch = nullptr);
    ~JackMidiPortProvider() override;
    std::vector<PortCaps> Enumerate() override;
    std::unique_ptr<MidiOutput> Create(const PortCaps& caps) override;

private:
    // The client that listed the ports, kept for the first output made.
    std::unique_ptr<JackClient> m_Spare;
    RealtimeWatch* m_RealtimeWatch;
};

}  // namespace tamsel
