#include <gtest/gtest.h>

#include <cstdint>

#include "output/jack_frame_clock.h"

namespace tamsel {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kStart = 5'000'000'000;  // nanoseconds on JACK's clock

// The time of `frames` frames after kStart, in nanoseconds.
constexpr std::int64_t At(std::int64_t frames)
{
    return kStart + frames * 1'000'000'000 / kRate;
}

// Microseconds of that time, `late` microseconds later, as the callback reads them.
constexpr std::uint64_t Micros(std::int64_t frames, std::int64_t late = 0)
{
    return static_cast<std::uint64_t>(At(frames) / 1000 + late);
}

// Callbacks that wake up a little early or late must not move the line: a
// message keeps its frame to the frame.
TEST(JackFrameClockTest, WaveringCyclesKeepEveryFrameOnTheLine)
{
    JackFrameClock clock;
    constexpr std::uint32_t kPeriod = 1024;
    const std::int64_t wavering[] = {0, 900, -700, 3000, 50, -2500, 8000, 10};  // µs, under half a period
    for (std::uint32_t cycle = 0; cycle < 8; ++cycle) {
        const std::int64_t first = std::int64_t{cycle} * kPeriod;
        clock.Follow(static_cast<std::uint32_t>(first), Micros(first, wavering[cycle]), kPeriod, kRate);
        EXPECT_EQ(clock.FrameOffset(At(first + 300)), 300) << "cycle " << cycle;
        EXPECT_EQ(clock.FrameOffset(At(first - 5)), -5) << "cycle " << cycle;
    }
}

// A server that fell behind lost frames against the clock (or a sound card
// runs fast): once a cycle runs further off the line than half a period, the
// line starts again from that cycle.
TEST(JackFrameClockTest, ACycleFarOffTheLineAnchorsItAnew)
{
    struct Case {
        const char* what;
        std::int64_t offByMicros;
    };
    for (const Case& c : {Case{"late", 10'000}, Case{"early", -5'000}}) {
        JackFrameClock clock;
        constexpr std::uint32_t kPeriod = 256;
        clock.Follow(0, Micros(0), kPeriod, kRate);
        clock.Follow(kPeriod, Micros(kPeriod, c.offByMicros), kPeriod, kRate);
        const std::int64_t runs = (At(kPeriod) / 1000 + c.offByMicros) * 1000;
        EXPECT_EQ(clock.FrameOffset(runs), 0) << c.what;
        EXPECT_EQ(clock.FrameOffset(runs + 1'000'000), 48) << c.what;
    }
}

// Frame counters wrap after 2^32 frames (a day at 48 kHz).
TEST(JackFrameClockTest, FrameCounterWrapKeepsOffsets)
{
    JackFrameClock clock;
    constexpr std::uint32_t kPeriod = 1024;
    const std::uint32_t first = 0xFFFFFFFFu - 100;
    clock.Follow(first, Micros(0), kPeriod, kRate);
    clock.Follow(first + kPeriod, Micros(kPeriod), kPeriod, kRate);  // wraps to 923
    EXPECT_EQ(clock.FrameOffset(At(kPeriod + 10)), 10);
}

}  // namespace
}  // namespace tamsel
