#pragma once

namespace tamsel {

// The transport's bounds, shared by playback, the window and the CLI.

// The speed, as a multiple of the song's own tempo.
inline constexpr double kMinSpeed = 0.25;
inline constexpr double kMaxSpeed = 4.0;
// The transposition, in semitones either way.
inline constexpr int kMaxTranspose = 12;

}  // namespace tamsel
