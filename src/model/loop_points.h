#pragma once

#include <cstdint>
#include <optional>

#include "model/midi.h"

namespace tamsel {

// Where a song asks to loop, in ticks; SongTimeline turns them into times.
struct LoopPoints {
    std::uint64_t startTick = 0;
    std::uint64_t endTick = 0;
    friend bool operator==(const LoopPoints&, const LoopPoints&) = default;
};

enum class LoopPointsFault : std::uint8_t {
    EndNotAfterStart,  // a loopEnd marker at or before loopStart
    EmptyLoop,         // controller 111 at the song's very end
    HoldsNoNote,       // no note starts inside the loop: it would repeat silence
};

struct FoundLoopPoints {
    std::optional<LoopPoints> loop;
    std::optional<LoopPointsFault> fault;  // why marks that are there give no loop
};

// The loop a song marks for itself, as game music does: marker events
// "loopStart" and "loopEnd" (either case) first, else the first controller 111
// on any channel, which starts a loop that ends at the song's end. A lone
// loopStart marker also loops to the song's end; a lone loopEnd loops from
// the start. A loop in which no note starts (as game music writes one with
// controller 111 after its last note) is no loop.
[[nodiscard]] FoundLoopPoints FindLoopPoints(const CMidi& song);

}  // namespace tamsel
