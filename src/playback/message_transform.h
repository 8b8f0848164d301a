#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "model/midi.h"

namespace tamsel {

// True for the messages whose first data byte is a key: note-off, note-on and
// polyphonic pressure, on any channel but the drums'.
[[nodiscard]] constexpr bool CarriesTransposableKey(std::uint8_t status) noexcept
{
    const std::uint8_t kind = status & 0xF0;
    return (kind == 0x80 || kind == 0x90 || kind == 0xA0) && (status & 0x0F) != kDrumChannel;
}

// The key `key` sounds at after moving it by `semitones`; nothing when it
// would leave the keyboard (0 to 127), in which case the note is not played.
[[nodiscard]] constexpr std::optional<std::uint8_t> TransposedKey(std::uint8_t key, int semitones) noexcept
{
    const int moved = static_cast<int>(key & 0x7F) + semitones;
    if (moved < 0 || moved > 127) return std::nullopt;
    return static_cast<std::uint8_t>(moved);
}

// A channel-volume value (controller 7) under a master volume of `percent` (0 to 100).
[[nodiscard]] constexpr std::uint8_t ScaledVolume(std::uint8_t value, int percent) noexcept
{
    percent = std::clamp(percent, 0, 100);
    return static_cast<std::uint8_t>(((value & 0x7F) * percent + 50) / 100);
}

}  // namespace tamsel
