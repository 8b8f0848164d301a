/*
 * Picks the index of the previous or next song in the playlist.
 */
#include "app/logic/song_steps.h"

namespace tamsel::app {

std::size_t PreviousSong(std::size_t current, std::chrono::nanoseconds elapsed)
{
    // Outside kPreviousSongWithin, or at the first song, the current song is returned, so that it
    // starts again.
    if (current > 0 && elapsed < kPreviousSongWithin) return current - 1;
    return current;
}

std::optional<std::size_t> NextSong(std::size_t current, std::size_t count)
{
    // Gives nullopt at the last song and for an empty list.
    if (current + 1 < count) return current + 1;
    return std::nullopt;
}

}  // namespace tamsel::app
