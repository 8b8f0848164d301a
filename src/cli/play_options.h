#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "playback/transport.h"

namespace tamsel::cli {

struct PlayOptions {
    std::string file;
    std::optional<int> port;
    std::chrono::nanoseconds from{0};
    TransportSettings transport;
};

// The arguments of `play`; nothing when they are not valid (an option twice,
// a value missing or out of its range, a second file).
[[nodiscard]] std::optional<PlayOptions> ParsePlayOptions(std::span<const std::string_view> args);

// A song time as seconds ("90", "12.5") or minutes and seconds ("1:30",
// "1:02.5"); nothing when it is neither or negative.
[[nodiscard]] std::optional<std::chrono::nanoseconds> ParseSongTime(std::string_view text);

// The next speed step up or down from `speed`, within 0.25 to 4.
[[nodiscard]] double NextSpeed(double speed, bool faster);

}  // namespace tamsel::cli
