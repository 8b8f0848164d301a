#pragma once

#include <cstdint>

namespace tamsel {

// Where a time on JACK's clock falls among a JACK server's frames, for its
// process callback. It holds one straight line from time to frames at the
// nominal sample rate, anchored at a cycle's start, so that messages keep
// their exact distances in frames, where the time at which each cycle runs
// wavers by more than a frame. It takes a new anchor only when a cycle runs
// further off the line than that wavering: a server that fell behind and lost
// frames, or a sound card whose clock runs apart from the system's. JACK's own
// estimate of cycle times is no help there: a dummy driver that cannot keep up
// lets it trail the clock by tens of milliseconds.
class JackFrameClock {
public:
    // Once a cycle, before any FrameOffset: the cycle's first frame, and the
    // time on JACK's clock at which its process callback runs.
    void Follow(std::uint32_t cycleStart, std::uint64_t nowMicroseconds, std::uint32_t frames, std::uint32_t sampleRate) noexcept;

    // The frame of `nanoseconds` on JACK's clock, counted from the start of
    // the cycle Follow last took; negative for frames already past.
    [[nodiscard]] std::int64_t FrameOffset(std::int64_t nanoseconds) const noexcept;

private:
    [[nodiscard]] std::int64_t FramesFromAnchor(std::int64_t nanoseconds) const noexcept;

    bool m_Anchored = false;
    std::uint32_t m_AnchorFrame = 0;
    std::int64_t m_AnchorNanoseconds = 0;
    std::uint32_t m_SampleRate = 0;
    std::uint32_t m_CycleStart = 0;
};

}  // namespace tamsel
