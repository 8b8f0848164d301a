#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playback/transport.h"

namespace tamsel::cli {

struct PlayOptions {
    std::vector<std::string> files;  // songs, lists and folders, in order
    std::optional<int> port;
    std::filesystem::path soundFont;  // empty: the user's choice or the default
    std::chrono::nanoseconds from{0};
    std::string fromAsGiven;  // for messages
    TransportSettings transport;  // `repeat`: the list starts again at its end
    bool shuffle = false;
    std::optional<LoopRange> loop;  // --loop, for each song
    std::string loopAsGiven;
};

// The arguments of `play`. Nothing when there is nothing to play: help was
// asked for, or the arguments were refused (said on stderr); `exitStatus`
// then says how to end.
[[nodiscard]] std::optional<PlayOptions> ReadPlayOptions(std::span<const std::string_view> args, int& exitStatus);

// The next speed step up or down from `speed`, within 0.25 to 4.
[[nodiscard]] double NextSpeed(double speed, bool faster);

}  // namespace tamsel::cli
