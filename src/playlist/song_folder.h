#pragma once

#include <filesystem>
#include <optional>
#include <span>

#include "playlist/playlist.h"
#include "playlist/playlist_faults.h"

namespace tamsel {

// Whether a file's name says it is a song: .mid, .midi, .rmi or .pmr, in any case.
[[nodiscard]] bool IsSongFileName(const std::filesystem::path& path);

// Whether a file's name says it is a list: .m3u, .m3u8 or .pls, in any case.
[[nodiscard]] bool IsPlaylistFileName(const std::filesystem::path& path);

// The song files of a folder (not of its sub-folders), in name order
// without regard to case. Folders, FIFOs and other files are passed over.
// A folder with more songs than a list may hold is refused: reported, and
// nothing returned. Throws FileError when the folder cannot be read.
[[nodiscard]] std::optional<Playlist> PlaylistFromFolder(const std::filesystem::path& folder,
                                                         PlaylistDiagnosticsSink& diagnostics,
                                                         const PlaylistLimits& limits = {});

// The files given, in the order given, as a list.
[[nodiscard]] Playlist PlaylistFromFiles(std::span<const std::filesystem::path> files);

}  // namespace tamsel
