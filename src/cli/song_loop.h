#pragma once

#include <filesystem>
#include <optional>

#include "model/midi.h"
#include "playback/transport.h"

namespace tamsel::cli {

// The loop a song marks for itself (controller 111, or markers loopStart and
// loopEnd), as song times; nothing when it marks none. Marks that give no
// loop are said as a warning about `file`, and `faulty` is set.
[[nodiscard]] std::optional<LoopRange> SongLoopPoints(const CMidi& song, const std::filesystem::path& file, bool& faulty);

}  // namespace tamsel::cli
