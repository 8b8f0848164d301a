#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "playlist/playlist.h"
#include "playlist/playlist_faults.h"

namespace tamsel {

// Whether UTF-8 text is a PLS list: its first line that is not blank is "[playlist]".
[[nodiscard]] bool IsPlsText(std::string_view text);

// Reads a PLS list (FileN=, TitleN=, LengthN=, in the order of N, whatever
// the order of the lines), its paths taken as an M3U list's lines are.
[[nodiscard]] std::optional<Playlist> ReadPlsText(std::string_view text, const std::filesystem::path& listPath,
                                                  PlaylistDiagnosticsSink& diagnostics, const PlaylistLimits& limits);

}  // namespace tamsel
