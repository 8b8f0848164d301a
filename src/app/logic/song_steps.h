#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace tamsel::app {

// 前の曲 within this much of a song's start goes to the song before it;
// later it starts the song again.
inline constexpr std::chrono::seconds kPreviousSongWithin{3};

// The song 前の曲 plays, `elapsed` into song `current` of a list: the one
// before within the first seconds, else `current` again from its start. The
// first song has none before it and starts again.
[[nodiscard]] std::size_t PreviousSong(std::size_t current, std::chrono::nanoseconds elapsed);

// The song 次の曲 plays in a list of `count`; none after the last.
[[nodiscard]] std::optional<std::size_t> NextSong(std::size_t current, std::size_t count);

}  // namespace tamsel::app
