#pragma once

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdint>

#include "model/song_timeline.h"
#include "playback/playback_limits.h"

namespace tamsel {

// Where a held song stands, playing or paused.
struct PlaybackPosition {
    std::chrono::nanoseconds time{0};  // song time, at the song's own tempo
    std::uint64_t tick = 0;
    BarBeat barBeat;
    bool paused = false;
};

// A stretch of the held song played over and over: from `from` up to `to`, song times.
struct LoopRange {
    std::chrono::nanoseconds from{0};
    std::chrono::nanoseconds to{0};
    friend bool operator==(const LoopRange&, const LoopRange&) = default;
};

// How the held song is played; kept across songs until changed.
struct TransportSettings {
    double speed = 1.0;       // 0.25 to 4 times the song's own tempo
    int transpose = 0;        // -12 to 12 semitones, channel 10 (drums) excepted
    int volumePercent = 100;  // master volume: scales channel volume (controller 7)
    bool repeat = false;      // start again from the beginning at the end
    std::bitset<16> muted{};  // channels that sound nothing (the caller resolves mute and solo)
    friend bool operator==(const TransportSettings&, const TransportSettings&) = default;

    // The same settings brought into their ranges (a speed that is no number becomes 1).
    [[nodiscard]] TransportSettings Clamped() const
    {
        TransportSettings clamped = *this;
        clamped.speed = speed == speed ? std::clamp(speed, kMinSpeed, kMaxSpeed) : 1.0;
        clamped.transpose = std::clamp(transpose, -kMaxTranspose, kMaxTranspose);
        clamped.volumePercent = std::clamp(volumePercent, 0, 100);
        return clamped;
    }
};

}  // namespace tamsel
