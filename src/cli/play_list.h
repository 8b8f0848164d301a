#pragma once

#include <span>
#include <string>

#include "playlist/playlist.h"

namespace tamsel::cli {

// The songs `play` is given, in order: each argument a song, an .m3u,
// .m3u8 or .pls list, or a folder (its songs in name order). What of a list or
// folder cannot be taken is said on stderr and left out, and `faulty` set;
// a song file is taken as it is, to be read when its turn comes.
[[nodiscard]] Playlist PlaylistFromArguments(std::span<const std::string> arguments, bool& faulty);

// Whether `argument` names a list file or a folder rather than one song.
[[nodiscard]] bool NamesSeveralSongs(const std::string& argument);

}  // namespace tamsel::cli
