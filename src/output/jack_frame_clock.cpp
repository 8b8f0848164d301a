#include "output/jack_frame_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tamsel {

namespace {

// How far a cycle may run off the line before the line moves: half a period,
// and never less than 2 ms, more than a callback's wake-up usually wavers.
constexpr std::int64_t kMinimumStrayNanoseconds = 2'000'000;
constexpr std::uint32_t kSlideFrames = std::uint32_t{1} << 30;

}  // namespace

void JackFrameClock::Follow(std::uint32_t cycleStart, std::uint64_t nowMicroseconds, std::uint32_t frames,
                            std::uint32_t sampleRate) noexcept
{
    const auto nanoseconds = static_cast<std::int64_t>(nowMicroseconds) * 1000;
    m_CycleStart = cycleStart;
    if (m_Anchored && sampleRate == m_SampleRate) {
        // How far into its cycle, by the line, the callback runs.
        const std::int64_t stray = FrameOffset(nanoseconds);
        const std::int64_t allowed =
            std::max<std::int64_t>(frames / 2, kMinimumStrayNanoseconds * sampleRate / 1'000'000'000);
        if (std::llabs(stray) <= allowed) {
            // Slid along the line now and then, so that frame differences
            // stay far from wrapping.
            const auto age = static_cast<std::uint32_t>(cycleStart - m_AnchorFrame);
            if (age >= kSlideFrames) {
                m_AnchorNanoseconds += std::llround(static_cast<double>(age) * 1e9 / m_SampleRate);
                m_AnchorFrame = cycleStart;
            }
            return;
        }
    }
    m_Anchored = true;
    m_AnchorFrame = cycleStart;
    m_AnchorNanoseconds = nanoseconds;
    m_SampleRate = sampleRate;
}

std::int64_t JackFrameClock::FrameOffset(std::int64_t nanoseconds) const noexcept
{
    // Frame counters wrap (after a day at 48 kHz): only their difference counts.
    const auto anchorFromCycle = static_cast<std::int32_t>(m_AnchorFrame - m_CycleStart);
    return anchorFromCycle + FramesFromAnchor(nanoseconds);
}

std::int64_t JackFrameClock::FramesFromAnchor(std::int64_t nanoseconds) const noexcept
{
    const double seconds = static_cast<double>(nanoseconds - m_AnchorNanoseconds) / 1e9;
    return std::llround(seconds * m_SampleRate);
}

}  // namespace tamsel
