#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "playback/timed_song.h"
#include "io/file.h"
#include "model/hex_bytes.h"
#include "model/smf_codec.h"
#include "test_support.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

struct Expected {
    double milliseconds;
    Bytes message;
};

std::vector<Expected> Flatten(const TimedSong& timed)
{
    std::vector<Expected> out;
    for (std::size_t i = 0; i < timed.Size(); ++i) {
        const auto message = timed.Message(i);
        out.push_back({static_cast<double>(timed.Time(i).count()) / 1e6, Bytes(message.begin(), message.end())});
    }
    return out;
}

void ExpectEvents(const TimedSong& timed, const std::vector<Expected>& expected)
{
    const auto actual = Flatten(timed);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].milliseconds, expected[i].milliseconds, 1e-3) << "event " << i;
        EXPECT_EQ(actual[i].message, expected[i].message) << "event " << i;
    }
}

const Bytes kOn{0x90, 69, 100};
const Bytes kOff{0x80, 69, 0};

Bytes Tempo(std::uint32_t microsecondsPerQuarter)
{
    return {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
            static_cast<std::uint8_t>(microsecondsPerQuarter >> 8), static_cast<std::uint8_t>(microsecondsPerQuarter)};
}

struct TimingCase {
    const char* name;
    std::uint16_t division;
    std::vector<std::pair<std::uint32_t, Bytes>> events;
    std::uint32_t endTick;
    std::vector<double> expectedMilliseconds;  // of the note messages, in order
    double expectedLength;
};

class TimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingTest, AppliesTheWholeTempoMap)
{
    const TimingCase& c = GetParam();
    CMidi song(1, c.division);
    for (const auto& [tick, message] : c.events) song.InsertMsg(tick, 0, message);
    song.InsertMsg(c.endTick, 0, Bytes{0xFF, 0x2F, 0x00});
    const TimedSong timed = TimedSong::FromSong(song);
    std::vector<double> times;
    for (const auto& e : Flatten(timed)) times.push_back(e.milliseconds);
    ASSERT_EQ(times.size(), c.expectedMilliseconds.size());
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.expectedMilliseconds[i], 1e-3) << "event " << i;
    EXPECT_NEAR(static_cast<double>(timed.Length().count()) / 1e6, c.expectedLength, 1e-3);
    // The quick length the CLI shows is the same.
    EXPECT_EQ(TimedSong::LengthOf(song), timed.Length());
}

INSTANTIATE_TEST_SUITE_P(
    Songs, TimingTest,
    ::testing::Values(
        TimingCase{"DefaultTempo", 480, {{0, kOn}, {480, kOff}}, 960, {0, 500}, 1000},
        // 120 bpm, then at tick 240 (between the notes) twice as fast.
        TimingCase{"TempoChangeBetweenNotes", 480, {{0, kOn}, {240, Tempo(250'000)}, {480, kOff}}, 480, {0, 375}, 375},
        TimingCase{"TempoChangeAtTheNotesTick", 96, {{96, Tempo(1'000'000)}, {96, kOn}, {192, kOff}}, 192, {500, 1500}, 1500},
        TimingCase{"SeveralChanges", 100,
                   {{0, Tempo(100'000)}, {50, Tempo(200'000)}, {100, kOn}, {150, Tempo(400'000)}, {200, kOff}},
                   300, {150, 450}, 850},
        TimingCase{"TempoZeroIgnored", 480, {{0, Tempo(0)}, {480, kOn}}, 480, {500}, 500},
        TimingCase{"DivisionZeroFallsBackTo480", 0, {{480, kOn}}, 480, {500}, 500},
        // 25 frames of 40 ticks: one tick a millisecond, whatever the tempo.
        TimingCase{"Smpte25", 0xE728, {{0, Tempo(250'000)}, {1000, kOn}, {1500, kOff}}, 2000, {1000, 1500}, 2000},
        // 29 stands for 29.97 frames a second: 30000 frames take 1001 seconds.
        TimingCase{"Smpte2997DropFrame", 0xE302, {{60'000, kOn}}, 60'000, {1'001'000}, 1'001'000},
        TimingCase{"Smpte30", 0xE201, {{30, kOn}}, 30, {1000}, 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TimedSongTest, MergesTracksInTimeOrderAndTakesTempoFromAnyTrack)
{
    CMidi song(2, 480);
    song.InsertMsg(0, 0, Bytes{0xC0, 5});
    song.InsertMsg(480, 0, Bytes{0x90, 60, 1});
    song.InsertMsg(240, 1, Tempo(250'000));  // a tempo change in the second track still counts
    song.InsertMsg(480, 1, Bytes{0x91, 61, 2});
    song.InsertMsg(240, 1, Bytes{0x91, 62, 3});
    const TimedSong timed = TimedSong::FromSong(song);
    // Among equal ticks the first track comes first.
    ExpectEvents(timed, {{0, {0xC0, 5}}, {250, {0x91, 62, 3}}, {375, {0x90, 60, 1}}, {375, {0x91, 61, 2}}});
}

TEST(TimedSongTest, SendsSystemExclusiveAsBareBytesAndDropsMetaEvents)
{
    CMidi song(1, 480);
    // The model keeps the file's length field after F0 and F7.
    song.InsertMsg(0, 0, Bytes{0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    song.InsertMsg(1, 0, Bytes{0xF0, 0x02, 0x43, 0x10});  // no closing F7: one is added
    song.InsertMsg(2, 0, Bytes{0xF7, 0x02, 0xF3, 0x01});  // an escape: sent as it is
    song.InsertMsg(3, 0, Bytes{0xF0, 0x09, 0x01});        // a length past the message: dropped
    song.InsertMsg(4, 0, Bytes{0xFF, 0x03, 0x02, 'h', 'i'});
    song.InsertMsg(5, 0, Bytes{0x90, 60});  // a cut channel message: dropped
    song.InsertMsg(6, 0, Bytes{0xE0, 0x00, 0x40});
    song.InsertMsg(7, 0, Bytes{0xD3, 0x40});
    const TimedSong timed = TimedSong::FromSong(song);
    const double tick = 500.0 / 480;
    ExpectEvents(timed, {{0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                         {tick, {0xF0, 0x43, 0x10, 0xF7}},
                         {2 * tick, {0xF3, 0x01}},
                         {6 * tick, {0xE0, 0x00, 0x40}},
                         {7 * tick, {0xD3, 0x40}}});
}

struct PacketCase {
    const char* name;
    std::vector<std::pair<std::uint32_t, Bytes>> events;  // one track, at absolute ticks
    std::vector<std::pair<std::uint32_t, Bytes>> expected;
};

class PacketTest : public ::testing::TestWithParam<PacketCase> {};

// A port never gets a message without a status byte, and a system-exclusive
// message divided into packets arrives whole.
TEST_P(PacketTest, SendsWhatThePacketsCarry)
{
    CMidi song(1, 480);
    for (const auto& [tick, bytes] : GetParam().events) song.InsertMsg(tick, 0, bytes);
    std::vector<Expected> expected;
    for (const auto& [tick, bytes] : GetParam().expected) expected.push_back({tick * 500.0 / 480, bytes});
    ExpectEvents(TimedSong::FromSong(song), expected);
}

INSTANTIATE_TEST_SUITE_P(
    TimedSongTest, PacketTest,
    ::testing::Values(
        PacketCase{"EscapeWithoutStatusByte", {{0, {0xF7, 0x03, 0x3C, 0x40, 0x00}}, {1, {0x90, 60, 1}}}, {{1, {0x90, 60, 1}}}},
        PacketCase{"EscapeWithChannelMessage", {{0, {0xF7, 0x03, 0x90, 0x3C, 0x40}}}, {{0, {0x90, 0x3C, 0x40}}}},
        PacketCase{"EscapeWithRealTimeMessages", {{0, {0xF7, 0x01, 0xFA}}, {5, {0xF7, 0x01, 0xFC}}}, {{0, {0xFA}}, {5, {0xFC}}}},
        PacketCase{"DividedSystemExclusive",
                   {{0, {0xF0, 0x03, 0x43, 0x12, 0x00}}, {10, {0xF7, 0x02, 0x01, 0x02}}, {20, {0xF7, 0x02, 0x03, 0xF7}}, {30, {0x90, 60, 1}}},
                   {{0, {0xF0, 0x43, 0x12, 0x00, 0x01, 0x02, 0x03, 0xF7}}, {30, {0x90, 60, 1}}}},
        PacketCase{"DividedAcrossMetaEvents",
                   {{0, {0xF0, 0x01, 0x43}}, {5, {0xFF, 0x01, 0x01, 'x'}}, {10, {0xF7, 0x02, 0x10, 0xF7}}},
                   {{0, {0xF0, 0x43, 0x10, 0xF7}}}},
        PacketCase{"StartedByAnEscape",
                   {{0, {0xF7, 0x03, 0xF0, 0x43, 0x12}}, {10, {0xF7, 0x02, 0x00, 0xF7}}},
                   {{0, {0xF0, 0x43, 0x12, 0x00, 0xF7}}}},
        // A channel message ends it: it is closed, and what follows is stray data.
        PacketCase{"InterruptedByAChannelMessage",
                   {{0, {0xF0, 0x02, 0x43, 0x12}}, {10, {0x90, 60, 1}}, {20, {0xF7, 0x02, 0x00, 0xF7}}},
                   {{0, {0xF0, 0x43, 0x12, 0xF7}}, {10, {0x90, 60, 1}}}},
        PacketCase{"UnfinishedAtTheEnd", {{0, {0xF0, 0x02, 0x43, 0x12}}, {10, {0xF7, 0x01, 0x00}}}, {{0, {0xF0, 0x43, 0x12, 0x00, 0xF7}}}}),
    [](const auto& info) { return info.param.name; });


// The tracks of a format 2 song are patterns played one after another, each
// from where the one before ends, each at its own tempo: one that sets none
// plays at the default, whatever the pattern before it set.
TEST(TimedSongTest, PlaysTheTracksOfAFormat2SongOneAfterAnother)
{
    CMidi song(3, 480);
    song.m_Header.m_Format = 2;
    const Bytes end{0xFF, 0x2F, 0x00};
    song.InsertMsg(0, 0, Tempo(250'000));
    song.InsertMsg(0, 0, kOn);
    song.InsertMsg(480, 0, kOff);
    song.InsertMsg(960, 0, end);
    song.InsertMsg(0, 1, Bytes{0x91, 62, 100});
    song.InsertMsg(480, 1, end);
    song.InsertMsg(0, 2, Tempo(1'000'000));
    song.InsertMsg(0, 2, Bytes{0x92, 64, 100});
    song.InsertMsg(480, 2, end);
    const TimedSong timed = TimedSong::FromSong(song);
    ExpectEvents(timed, {{0, kOn}, {250, kOff}, {500, {0x91, 62, 100}}, {1000, {0x92, 64, 100}}});
    EXPECT_EQ(timed.Timeline().LengthTicks(), 960u + 480u + 480u);
    EXPECT_EQ(timed.Length(), std::chrono::milliseconds(2000));
    EXPECT_EQ(TimedSong::LengthOf(song), timed.Length());

    // As format 1 the same tracks play together.
    song.m_Header.m_Format = 1;
    EXPECT_EQ(TimedSong::FromSong(song).Time(2), nanoseconds(0));
}

// The corpus's format 2 file says "Two scales in two tracks must play sequentially".
TEST(TimedSongTest, PlaysTheCorpusFormat2ScalesInTurn)
{
    const char* overridden = std::getenv("TAMSEL_SMF_CORPUS");
    const std::filesystem::path path =
        std::filesystem::path(overridden != nullptr ? overridden : TAMSEL_SMF_CORPUS) / "jazz__test-2-tracks-type-2.mid";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no SMF corpus file at " << path << " (it lies beside the repository in CI)";
    const std::string bytes = ReadWholeFile(path);
    CMidi song;
    CollectingDiagnostics faults;
    ReadStandardMidi({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, song, faults);
    ASSERT_TRUE(faults.Empty());
    const TimedSong timed = TimedSong::FromSong(song);
    std::optional<nanoseconds> firstEnds;
    std::optional<nanoseconds> secondStarts;
    for (std::size_t i = 0; i < timed.Size(); ++i) {
        const std::uint8_t status = timed.Message(i)[0];
        if (status == 0x80) firstEnds = timed.Time(i);
        if (status == 0x91 && !secondStarts) secondStarts = timed.Time(i);
    }
    ASSERT_TRUE(firstEnds && secondStarts);
    EXPECT_GT(*secondStarts, *firstEnds);
}

TEST(TimedSongTest, EmptySongHasNoEventsAndNoLength)
{
    const TimedSong timed = TimedSong::FromSong(CMidi(1, 480));
    EXPECT_EQ(timed.Size(), 0u);
    EXPECT_EQ(timed.Length(), nanoseconds(0));
}

}  // namespace
}  // namespace tamsel
