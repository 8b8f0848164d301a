#pragma once

#include <cstdint>
#include <optional>

#include "model/loop_points.h"
#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/transport.h"

namespace tamsel::app {

// A stretch of a song in ticks, `from` before `to`.
struct TickRange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    friend bool operator==(const TickRange&, const TickRange&) = default;
};

// The whole bars from the one holding tick `a` to the one holding tick `b`,
// in either order: from the first one's start to the start of the bar after
// the last, no further than the song's end (unless the song ends inside the
// first bar).
[[nodiscard]] TickRange BarsBetween(const SongTimeline& timeline, std::uint64_t a, std::uint64_t b);

[[nodiscard]] LoopRange TimesOf(const SongTimeline& timeline, const TickRange& range);

// The loop the song marks for itself (controller 111 or loopStart/loopEnd
// markers) in song time, nothing when it marks none that can loop; and why
// marks that are there give none.
struct MarkedLoop {
    std::optional<LoopRange> range;
    std::optional<LoopPointsFault> fault;
};
[[nodiscard]] MarkedLoop SongLoopOf(const CMidi& song, const SongTimeline& timeline);

}  // namespace tamsel::app
