#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "cli/terminal_keys.h"
#include "playback/playback_engine.h"

namespace tamsel::cli {

// How far the arrow keys move.
inline constexpr std::chrono::seconds kSeekStep{5};

// Does what `key` asks of the engine; Quit and the song keys are the caller's.
void ApplyKey(PlaybackEngine& engine, PlayKey key);

// "1:23 / 4:56  bar 12:3  speed 1.25x  key +2  (paused)", after `place`
// (which song of a list: "2/5  ").
[[nodiscard]] std::string StatusLine(const PlaybackEngine& engine, std::string_view place = {});

// m:ss of a song time.
[[nodiscard]] std::string Clock(std::chrono::nanoseconds time);

}  // namespace tamsel::cli
