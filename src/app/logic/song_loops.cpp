/*
 * Turns tick positions into whole-bar loop ranges, and the song's own loop marks into song times,
 * all by way of the timeline.
 */
#include "app/logic/song_loops.h"

#include <algorithm>

namespace tamsel::app {

TickRange BarsBetween(const SongTimeline& timeline, std::uint64_t a, std::uint64_t b)
{
    // The smaller tick is always taken as the start, so the order of the arguments does not
    // matter.
    const std::uint32_t first = timeline.BarBeatAt(std::min(a, b)).bar;
    const std::uint32_t last = timeline.BarBeatAt(std::max(a, b)).bar;
    const std::uint64_t from = timeline.BarStart(first);
    std::uint64_t to = timeline.BarStart(last + 1);
    // A last bar cut short by the song's end loops at the end.
    if (timeline.LengthTicks() > from) to = std::min(to, timeline.LengthTicks());
    return {from, to};
}

LoopRange TimesOf(const SongTimeline& timeline, const TickRange& range)
{
    return {timeline.TimeAt(range.from), timeline.TimeAt(range.to)};
}

MarkedLoop SongLoopOf(const CMidi& song, const SongTimeline& timeline)
{
    const FoundLoopPoints found = FindLoopPoints(song);
    // When no loop is found, the reason found by FindLoopPoints is passed on.
    if (!found.loop) return {std::nullopt, found.fault};
    return {TimesOf(timeline, {found.loop->startTick, found.loop->endTick}), std::nullopt};
}

}  // namespace tamsel::app
