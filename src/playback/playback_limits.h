#pragma once

#include <chrono>

namespace tamsel {

// The bounds every part of playback, rendering and the user interfaces share.

// The speed, as a multiple of the song's own tempo.
inline constexpr double kMinSpeed = 0.25;
inline constexpr double kMaxSpeed = 4.0;
// The transposition, in semitones either way.
inline constexpr int kMaxTranspose = 12;
// How long sound may ring out after a song's end (release and reverb).
inline constexpr std::chrono::seconds kLongestRingOut{10};
// The quietest peak level still heard: -60 dBFS.
inline constexpr float kAudiblePeak = 0.001F;

}  // namespace tamsel
