#pragma once

#include <chrono>

namespace tamsel {

// How long sound may ring out after a song's end (release and reverb).
inline constexpr std::chrono::seconds kLongestRingOut{10};
// The quietest peak level still heard: -60 dBFS.
inline constexpr float kAudiblePeak = 0.001F;

}  // namespace tamsel
