#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/loop_points.h"
#include "hex_bytes.h"

namespace tamsel {
namespace {

struct TimedEvent {
    std::uint32_t tick;
    int track;
    const char* bytes;
};

struct LoopCase {
    const char* name;
    std::vector<TimedEvent> events;  // each track ends with an end of track at tick 1920
    std::optional<LoopPoints> loop;
    std::optional<LoopPointsFault> fault;
};

void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

CMidi SongOf(const std::vector<TimedEvent>& events)
{
    CMidi song(2, 480);
    for (const TimedEvent& event : events) song.InsertMsg(event.tick, event.track, test::Hex(event.bytes));
    for (int track = 0; track < 2; ++track) song.InsertMsg(1920, track, test::Hex("FF 2F 00"));
    return song;
}

class LoopPointsTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopPointsTest, Finds)
{
    const FoundLoopPoints found = FindLoopPoints(SongOf(GetParam().events));
    EXPECT_EQ(found.loop, GetParam().loop);
    EXPECT_EQ(found.fault, GetParam().fault);
}

// "loopStart" is 6C 6F 6F 70 53 74 61 72 74, "loopEnd" 6C 6F 6F 70 45 6E 64.
INSTANTIATE_TEST_SUITE_P(
    LoopPoints, LoopPointsTest,
    ::testing::Values(
        LoopCase{"None", {{0, 0, "90 3C 64"}, {480, 0, "B0 07 64"}, {960, 1, "FF 06 03 61 62 63"}}, std::nullopt, std::nullopt},
        LoopCase{"ControllerToTheEnd", {{0, 0, "90 3C 64"}, {480, 1, "B3 6F 00"}}, LoopPoints{480, 1920}, std::nullopt},
        LoopCase{"FirstControllerOfAnyTrack",
                 {{960, 0, "B0 6F 00"}, {720, 1, "BF 6F 7F"}, {100, 0, "B0 6E 00"}},
                 LoopPoints{720, 1920},
                 std::nullopt},
        LoopCase{"ControllerAtTheStart", {{0, 0, "B0 6F 00"}}, LoopPoints{0, 1920}, std::nullopt},
        LoopCase{"ControllerAtTheVeryEnd", {{1920, 1, "B0 6F 00"}}, std::nullopt, LoopPointsFault::EmptyLoop},
        LoopCase{"Markers",
                 {{240, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {1440, 1, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 LoopPoints{240, 1440},
                 std::nullopt},
        LoopCase{"MarkersInAnyCaseAndPadded",
                 {{240, 0, "FF 06 09 4C 4F 4F 50 53 54 41 52 54"}, {1440, 0, "FF 06 09 6C 6F 6F 70 65 6E 64 20 00"}},
                 LoopPoints{240, 1440},
                 std::nullopt},
        LoopCase{"MarkersOutrankTheController",
                 {{100, 0, "B0 6F 00"}, {240, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {1440, 0, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 LoopPoints{240, 1440},
                 std::nullopt},
        LoopCase{"LoopStartAloneRunsToTheEnd", {{240, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}}, LoopPoints{240, 1920}, std::nullopt},
        LoopCase{"LoopEndAloneStartsAtZero", {{1440, 0, "FF 06 07 6C 6F 6F 70 45 6E 64"}}, LoopPoints{0, 1440}, std::nullopt},
        LoopCase{"EndBeforeStart",
                 {{1440, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {240, 1, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 std::nullopt,
                 LoopPointsFault::EndNotAfterStart},
        LoopCase{"EndAtStart",
                 {{480, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {480, 0, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 std::nullopt,
                 LoopPointsFault::EndNotAfterStart},
        // A text event (FF 01) with the same words is no marker.
        LoopCase{"TextEventIsNoMarker", {{240, 0, "FF 01 09 6C 6F 6F 70 53 74 61 72 74"}}, std::nullopt, std::nullopt},
        // A marker whose length runs past its event is read as no marker.
        LoopCase{"BrokenMarkerLength", {{240, 0, "FF 06 20 6C 6F 6F 70 53 74 61 72 74"}}, std::nullopt, std::nullopt}));

}  // namespace
}  // namespace tamsel
