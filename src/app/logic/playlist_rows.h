#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "playlist/playlist.h"

namespace tamsel::app {

// What the playlist window learns of a song by reading it.
struct SongFacts {
    std::u16string title;  // the song's own, else its file's name
    std::chrono::nanoseconds length{0};
    bool playable = false;  // the file opened as a song
    friend bool operator==(const SongFacts&, const SongFacts&) = default;
};

// Reads the song at `path` whole; a file that does not open, or is no song,
// gives facts that are not playable. Does not throw for the file's sake.
[[nodiscard]] SongFacts ReadSongFacts(const std::filesystem::path& path);

// One line of the playlist window.
struct PlaylistRow {
    std::u16string title;
    std::string length;  // "3:07", "1:02:03"; empty while unknown
    bool playing = false;
    bool greyed = false;  // missing or no song: stepped over
    friend bool operator==(const PlaylistRow&, const PlaylistRow&) = default;
};

// The row of `entry` before and after its song has been read (`facts`): the
// song's title, else the list file's, else the file's name; the length read,
// else the list file's.
[[nodiscard]] PlaylistRow DescribeEntry(const PlaylistEntry& entry, const std::optional<SongFacts>& facts,
                                        bool playing, bool unplayable);

// "m:ss", or "h:mm:ss" from an hour on.
[[nodiscard]] std::string LengthText(std::chrono::nanoseconds length);

}  // namespace tamsel::app
