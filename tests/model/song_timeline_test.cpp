#include <gtest/gtest.h>

#include <vector>

#include "model/song_timeline.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

Bytes Tempo(std::uint32_t micros)
{
    return {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
            static_cast<std::uint8_t>(micros)};
}

Bytes Meter(std::uint8_t numerator, std::uint8_t power)
{
    return {0xFF, 0x58, 0x04, numerator, power, 24, 8};
}

struct Change {
    std::uint32_t tick;
    Bytes message;
};

CMidi Song(const std::vector<Change>& changes, std::uint32_t endTick, std::uint16_t division = 480)
{
    CMidi song(2, division);
    // Maps may stand in any track; the second one carries them here.
    for (const Change& change : changes) song.InsertMsg(change.tick, 1, change.message);
    song.InsertMsg(endTick, 0, Bytes{0xFF, 0x2F, 0x00});
    return song;
}

TEST(SongTimelineTest, ConvertsTicksAndTimeBothWaysAcrossTempoChanges)
{
    // 120 bpm for one quarter, then 60 bpm.
    const auto timeline = SongTimeline::FromSong(Song({{480, Tempo(1'000'000)}}, 1920));
    struct Case {
        std::uint64_t tick;
        nanoseconds time;
    } cases[] = {{0, milliseconds(0)}, {240, milliseconds(250)}, {480, milliseconds(500)},
                 {720, milliseconds(1000)}, {1920, milliseconds(3500)}};
    SongTimeline::OrderedTimes ordered(timeline);
    for (const Case& c : cases) {
        EXPECT_EQ(timeline.TimeAt(c.tick), c.time) << c.tick;
        EXPECT_EQ(timeline.TickAt(c.time), c.tick) << c.tick;
        // Twice: a tick asked again keeps its time.
        EXPECT_EQ(ordered.At(c.tick), c.time) << c.tick;
        EXPECT_EQ(ordered.At(c.tick), c.time) << c.tick;
    }
    // A tick earlier than the last one asked starts the walk again.
    EXPECT_EQ(ordered.At(240), milliseconds(250));
    // Between two ticks the earlier one is the answer.
    EXPECT_EQ(timeline.TickAt(milliseconds(1001)), 720u);
    EXPECT_EQ(timeline.TickAt(nanoseconds(-5)), 0u);
    EXPECT_EQ(timeline.Length(), milliseconds(3500));
    EXPECT_EQ(timeline.LengthTicks(), 1920u);
}

TEST(SongTimelineTest, CountsBarsAndBeatsThroughTimeSignatureChanges)
{
    // Two bars of 4/4, then 3/4 from tick 3840, then 6/8 starting mid-bar at tick 4320 + 240.
    const auto timeline =
        SongTimeline::FromSong(Song({{0, Meter(4, 2)}, {3840, Meter(3, 2)}, {4560, Meter(6, 3)}}, 9600));
    struct Case {
        std::uint64_t tick;
        BarBeat expected;
    } cases[] = {
        {0, {1, 1, 0}},       {479, {1, 1, 479}},  {480, {1, 2, 0}},  {1920, {2, 1, 0}},
        {3840, {3, 1, 0}},    {4320, {3, 2, 0}},   {4559, {3, 2, 239}},
        {4560, {4, 1, 0}},  // the change inside bar 3 starts bar 4
        {4560 + 240, {4, 2, 0}}, {4560 + 1440, {5, 1, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(timeline.BarBeatAt(c.tick), c.expected) << c.tick;
    for (const Case& c : cases) {
        if (c.expected.beat == 1 && c.expected.tickInBeat == 0) {
            EXPECT_EQ(timeline.BarStart(c.expected.bar), c.tick);
        }
    }
}

TEST(SongTimelineTest, DefaultsToFourFourAtOneHundredTwenty)
{
    const auto timeline = SongTimeline::FromSong(Song({}, 960, 96));
    EXPECT_EQ(timeline.TimeAt(96), milliseconds(500));
    EXPECT_EQ(timeline.BarBeatAt(96 * 5), (BarBeat{2, 2, 0}));
    EXPECT_EQ(timeline.TicksPerQuarter(), 96u);
}

TEST(SongTimelineTest, SmpteDivisionRunsTicksAtFrameRate)
{
    // 25 frames a second, 40 ticks a frame: a tick is a millisecond; tempo events do not count.
    const std::uint16_t division = static_cast<std::uint16_t>((static_cast<std::uint8_t>(-25) << 8) | 40);
    const auto timeline = SongTimeline::FromSong(Song({{100, Tempo(1'000'000)}}, 2000, division));
    EXPECT_EQ(timeline.TimeAt(1500), milliseconds(1500));
    EXPECT_EQ(timeline.TickAt(milliseconds(1500)), 1500u);
    EXPECT_EQ(timeline.TicksPerQuarter(), 500u);
}

TEST(SongTimelineTest, IgnoresBrokenMapEvents)
{
    // A zero tempo, a short tempo and a zero numerator.
    const auto timeline = SongTimeline::FromSong(
        Song({{0, Tempo(0)}, {0, Bytes{0xFF, 0x51, 0x02, 0x07, 0xA1}}, {0, Meter(0, 2)}}, 480));
    EXPECT_EQ(timeline.TimeAt(480), milliseconds(500));
    EXPECT_EQ(timeline.BarBeatAt(1920), (BarBeat{2, 1, 0}));
}

}  // namespace
}  // namespace tamsel
