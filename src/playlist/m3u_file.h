#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "playlist/playlist.h"
#include "playlist/playlist_faults.h"

namespace tamsel {

class TemporaryFileWatch;

// Reads the text of a list kept at `listPath`: M3U or M3U8, or PLS when it
// starts with "[playlist]"; UTF-8, or UTF-16 after its byte order mark;
// lines end with LF, CRLF or CR. Relative lines are taken from the list's
// folder, `#EXTINF` gives the next entry its length and title, other
// comments are skipped. Lines written by other systems are read as they
// meant them: backslashes as folder separators, Latin-1, percent-encoding.
// A line naming the list itself, a folder, a FIFO or device, a URL other
// than a file:// one of this machine, or holding a NUL byte is left out and
// reported; a missing file stays in the list. A list past `limits` is
// refused whole: reported, and nothing returned.
[[nodiscard]] std::optional<Playlist> ReadPlaylistText(std::string_view text, const std::filesystem::path& listPath,
                                                       PlaylistDiagnosticsSink& diagnostics,
                                                       const PlaylistLimits& limits = {});

// The same from the file; a file larger than the limit is refused before it
// is read. Throws FileError when the list cannot be opened or read.
[[nodiscard]] std::optional<Playlist> LoadPlaylistFile(const std::filesystem::path& listPath,
                                                       PlaylistDiagnosticsSink& diagnostics,
                                                       const PlaylistLimits& limits = {});

// The list as an extended M3U text for a file at `listPath`: songs under
// the list's folder as relative paths, others absolute.
[[nodiscard]] std::string WritePlaylistText(const Playlist& list, const std::filesystem::path& listPath);

// Writes the list atomically. Throws FileError.
void SavePlaylistFile(const Playlist& list, const std::filesystem::path& listPath, TemporaryFileWatch* watch = nullptr);

}  // namespace tamsel
