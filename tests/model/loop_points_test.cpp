/*
 * Checks FindLoopPoints, which takes a loop from marker meta events or from a controller event, on
 * small built songs and, when present, on real game music. Each parameterized case adds its events
 * to one fixed song of four short notes and expects a loop, a fault, or neither. The cases show
 * that markers outrank the controller, that the earliest controller on any track sets the start,
 * that a lone start runs to the end of the song and a lone end starts at zero, and that a loop
 * holding no note start, or ending at or before its start, gives a fault instead of a loop.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "io/file.h"
#include "model/loop_points.h"
#include "model/smf_codec.h"
#include "hex_bytes.h"

namespace tamsel {
namespace {

// An event to add: its absolute tick, its track, and its bytes as hex text that test::Hex turns
// into bytes.
struct TimedEvent {
    std::uint32_t tick;
    int track;
    const char* bytes;
};

// Both loop and fault are compared, so a case with neither expects FindLoopPoints to find nothing
// and report nothing.
struct LoopCase {
    const char* name;
    std::vector<TimedEvent> events;  // beside a note on every beat; each track ends at tick 1920
    std::optional<LoopPoints> loop;
    std::optional<LoopPointsFault> fault;
};

// Lets gtest name a failing case by its name instead of dumping the struct.
void PrintTo(const LoopCase& c, std::ostream* out) { *out << c.name; }

// Four beats of 480 ticks, a note of 60 ticks on each, the last one ending at 1500.
CMidi SongOf(const std::vector<TimedEvent>& events)
{
    CMidi song(2, 480);
    for (std::uint32_t beat = 0; beat < 4; ++beat) {
        // Notes go on track 1, on at 0, 480, 960 and 1440 and off 60 ticks later; beat 3 gives on
        // at 1440 and off at 1500.
        song.InsertMsg(beat * 480, 1, test::Hex("91 40 50"));
        song.InsertMsg(beat * 480 + 60, 1, test::Hex("81 40 00"));
    }
    // The case's events are inserted after the notes.
    for (const TimedEvent& event : events) song.InsertMsg(event.tick, event.track, test::Hex(event.bytes));
    // Both tracks end at 1920, which is where a loop with no end mark stops, as ControllerToTheEnd
    // expects with {480, 1920}.
    for (int track = 0; track < 2; ++track) song.InsertMsg(1920, track, test::Hex("FF 2F 00"));
    return song;
}

class LoopPointsTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(LoopPointsTest, Finds)
{
    // A fresh song per case, so the events of one case never reach another.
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
        LoopCase{"ControllerOnTheLastNote", {{1440, 0, "B0 6F 00"}}, LoopPoints{1440, 1920}, std::nullopt},
        // As game music writes it: two marks a tick before the end, after the last note.
        LoopCase{"ControllersAfterTheLastNote", {{1919, 0, "B0 6F 00"}, {1919, 1, "B2 6F 00"}}, std::nullopt,
                 LoopPointsFault::HoldsNoNote},
        LoopCase{"LoopHoldingOnlyANoteEnd", {{1450, 0, "B0 6F 7F"}}, std::nullopt, LoopPointsFault::HoldsNoNote},
        LoopCase{"LoopHoldingOnlyAZeroVelocityNoteOn", {{1450, 0, "B0 6F 00"}, {1600, 0, "90 3C 00"}}, std::nullopt,
                 LoopPointsFault::HoldsNoNote},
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
        LoopCase{"MarkersAroundNoNote",
                 {{1500, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {1800, 0, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 std::nullopt,
                 LoopPointsFault::HoldsNoNote},
        // The pass stops at the loop's end, so a note there plays only after the jump.
        LoopCase{"MarkersEndingOnTheOnlyNote",
                 {{1000, 0, "FF 06 09 6C 6F 6F 70 53 74 61 72 74"}, {1440, 0, "FF 06 07 6C 6F 6F 70 45 6E 64"}},
                 std::nullopt,
                 LoopPointsFault::HoldsNoNote},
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

// Game music as it is written, where the real-world files lie beside the repository.
TEST(LoopPointsTest, FindsTheLoopsOfGameMusic)
{
    // The environment variable, when set, replaces the folder compiled in as TAMSEL_REALWORLD.
    const char* overridden = std::getenv("TAMSEL_REALWORLD");
    const std::filesystem::path folder = std::filesystem::path(overridden != nullptr ? overridden : TAMSEL_REALWORLD) / "loops";
    // Skipped rather than failed, so a clone without the files still passes.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no game music at " << folder << " (it lies beside the repository in CI)";
    // This local File hides tamsel::File inside the test; only the free function ReadWholeFile is
    // used from io/file.h.
    struct File {
        const char* name;
        std::optional<LoopPoints> loop;
        std::optional<LoopPointsFault> fault;
    };
    // The Sorrow file expects neither a loop nor a fault, so a song with no loop must also raise
    // no fault.
    const File files[] = {
        {"easyrpg-rtp__Boss_3.mid", LoopPoints{512, 50688}, std::nullopt},   // controller 111 with value 127
        {"easyrpg-rtp__JJoke_2.mid", LoopPoints{1021, 3076}, std::nullopt},  // value 0
        {"easyrpg-rtp__JJoke_1.mid", std::nullopt, LoopPointsFault::HoldsNoNote},
        {"easyrpg-rtp__JMystery.mid", std::nullopt, LoopPointsFault::HoldsNoNote},
        {"easyrpg-rtp__Sorrow.mid", std::nullopt, std::nullopt},
    };
    for (const File& file : files) {
        // Names the current file in any failure message from the loop below.
        SCOPED_TRACE(file.name);
        const std::string bytes = ReadWholeFile(folder / file.name);
        CMidi song;
        CollectingDiagnostics faults;
        // The file's bytes are passed as an unsigned byte span; read problems go to faults rather
        // than throwing.
        ReadStandardMidi({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, song, faults);
        // ASSERT ends the whole test at the first file that reads with faults, so loop points are
        // never judged on a partly read song.
        ASSERT_TRUE(faults.Empty());
        const FoundLoopPoints found = FindLoopPoints(song);
        EXPECT_EQ(found.loop, file.loop);
        EXPECT_EQ(found.fault, file.fault);
    }
}

}  // namespace
}  // namespace tamsel
