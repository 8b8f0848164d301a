/*
 * Builds small test songs: each At places a raw message at a tick in a track, On and Off make note
 * messages, and SongOf inserts them all into a CMidi before adding its end.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "model/midi.h"

namespace tamsel::songview::test {

using Bytes = std::vector<std::uint8_t>;

struct At {
    std::uint32_t tick;
    int track;
    Bytes message;
};

// A song of `tracks` tracks holding `events`, ended at `endTick` in track 0.
inline CMidi SongOf(const std::vector<At>& events, std::uint32_t endTick, std::uint16_t tracks = 1,
                    std::uint16_t division = 480)
{
    CMidi song(tracks, division);
    for (const At& event : events) song.InsertMsg(event.tick, event.track, event.message);
    // Only track 0 gets this end-of-track meta event, at endTick.
    song.InsertMsg(endTick, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

inline Bytes On(int channel, int key, int velocity = 100)
{
    // The channel is ORed into the low nibble of the status byte, so it must be 0 to 15.
    return {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(key),
            static_cast<std::uint8_t>(velocity)};
}
inline Bytes Off(int channel, int key)
{
    // Release velocity is fixed at 0x40.
    return {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(key), 0x40};
}

}  // namespace tamsel::songview::test
