#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>

#include "output/midi_output.h"
#include "playback/transport.h"

namespace tamsel {

// Sends a song's messages to an output as the transport shapes them (key,
// master volume, muted channels) and keeps track of the notes that sound
// there, each under the key it was struck with, so that every note-off goes
// to the key its note-on went to. The settings are its owner's, handed in
// with each call.
class OutputShaper {
public:
    // The settings change from `before` to `after`. Newly muted channels get
    // their sounding notes' note-offs at once; a new master volume resends
    // every used channel's volume.
    void ChangeTransport(const TransportSettings& before, const TransportSettings& after, MidiOutput& output,
                         PlaybackClock::time_point now);

    // One message of the song. A note-off for a note that does not sound
    // (cut by a pause or seek, muted, or moved off the keyboard) is dropped.
    void Send(const TransportSettings& settings, MidiOutput& output, std::span<const std::uint8_t> message, PlaybackClock::time_point due);

    // Note-offs for what sounds, and nothing more: the notes release as they
    // would by their own note-offs.
    void Release(MidiOutput& output, PlaybackClock::time_point now);
    // Note-offs for what sounds, then all-notes-off and all-sound-off on
    // every channel used since the last silence; the channels' volumes are kept.
    void Silence(MidiOutput& output, PlaybackClock::time_point now);
    // Forgets what sounds and which channels were used, as for a new song.
    void Forget();

private:
    struct Struck {
        std::uint8_t key = 0;    // as sent
        std::uint8_t count = 0;  // note-ons not yet ended
    };

    void EndNotes(MidiOutput& output, std::uint8_t channel, PlaybackClock::time_point now);
    static void SendVolume(MidiOutput& output, std::uint8_t channel, std::uint8_t value, int percent, PlaybackClock::time_point now);

    std::array<std::array<Struck, 128>, 16> m_Struck{};  // by the key in the song
    std::bitset<16> m_Used;
    std::bitset<16> m_PowerOnVolumeSent;  // scaled, for a channel the song has not set the volume of
    std::array<std::int16_t, 16> m_Volume{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // as in the song
};

}  // namespace tamsel
