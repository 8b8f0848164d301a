/*
 * Lays a format 2 song's tracks end to end, each starting at the sum of every delta in the tracks
 * before it; other formats get all zeros.
 */
#include "model/track_starts.h"

namespace tamsel {

std::vector<std::uint64_t> TrackStarts(const CMidi& song)
{
    const auto tracks = song.Tracks();
    std::vector<std::uint64_t> starts(tracks.size(), 0);
    if (!PlaysTracksInTurn(song)) return starts;
    std::uint64_t start = 0;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        starts[t] = start;
        for (const CMidiObj& event : tracks[t].m_EventList) start += event.m_Delta;
    }
    return starts;
}

}  // namespace tamsel
