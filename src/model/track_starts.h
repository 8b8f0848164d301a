#pragma once

#include <cstdint>
#include <vector>

#include "model/midi.h"

namespace tamsel {

// The tick at which each track starts on the song's clock. A format 2 song
// holds independent patterns that play one after another: each track starts
// where the one before it ends (at its end-of-track event). Every track of
// any other song starts at tick 0.
[[nodiscard]] std::vector<std::uint64_t> TrackStarts(const CMidi& song);

// Whether the song's tracks play one after another.
[[nodiscard]] inline bool PlaysTracksInTurn(const CMidi& song) noexcept { return song.m_Header.m_Format == 2; }

}  // namespace tamsel
