/*
 * Checks the state messages that TimedSong::ChaseBefore yields for a seek, first against
 * hand-written lists and then against a ChaseState replayed from the start. Timed turns (tick,
 * bytes) pairs into a timed one-track song at 480 ticks a quarter. ChaseAt maps a tick to a time
 * on the song's timeline, maps that time to an event index, and chases every event before it. Each
 * case fixes both the messages and their order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "playback/chase_state.h"
#include "playback/timed_song.h"

namespace tamsel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Events = std::vector<std::pair<std::uint32_t, Bytes>>;

// The end-of-track at endTick keeps the song, and its timeline, running past every target; the
// default of 4800 ticks is ten quarters.
TimedSong Timed(const Events& events, std::uint32_t endTick = 4800)
{
    CMidi song(1, 480);
    for (const auto& [tick, message] : events) {
        // For kGmOn, six bytes long, the inserted length is 5: every byte after 0xF0, the closing
        // 0xF7 included.
        Bytes stored = message;
        // The model keeps a system-exclusive message with its length, as a file does.
        if (message[0] == 0xF0) stored.insert(stored.begin() + 1, static_cast<std::uint8_t>(message.size() - 1));
        song.InsertMsg(tick, 0, stored);
    }
    song.InsertMsg(endTick, 0, Bytes{0xFF, 0x2F, 0x00});
    return TimedSong::FromSong(song);
}

std::vector<Bytes> ChaseAt(const TimedSong& song, std::uint32_t tick)
{
    // Events exactly at the target tick are not chased: the EventsAtTheTarget case expects the
    // program from tick 0 and not the one sent at tick 100.
    return song.ChaseBefore(song.IndexAt(song.Timeline().TimeAt(tick)));
}

// The reset case expects kGsReset and kXgOn each to clear the channel state before them (the
// program at tick 30 is gone too), while every system-exclusive message, kOtherSysEx included, is
// still chased in song order.
const Bytes kGmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const Bytes kGsReset{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
const Bytes kXgOn{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
const Bytes kOtherSysEx{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x01, 0x30, 0x02, 0x0D, 0xF7};

// name becomes the test's suffix through the naming lambda at the end of the instantiation.
struct ChaseCase {
    const char* name;
    Events events;
    std::uint32_t targetTick;
    std::vector<Bytes> expected;
};

class ChaseTest : public ::testing::TestWithParam<ChaseCase> {};

TEST_P(ChaseTest, SendsTheSongsStateAtTheTarget)
{
    const ChaseCase& c = GetParam();
    EXPECT_EQ(ChaseAt(Timed(c.events), c.targetTick), c.expected);
}

// Targets are tick 100 but in the last case. The expected lists put system-exclusive messages
// first, then each channel in number order: program after the banks chosen before it, controllers
// ascending, pitch bend, then pressure. Volume, expression, sustain, bend and pressure set only
// later come back at power-on values.
INSTANTIATE_TEST_SUITE_P(
    Songs, ChaseTest,
    ::testing::Values(
        ChaseCase{"ProgramsWithTheBankTheyWereChosenIn",
                  {{0, {0xB0, 0, 1}}, {0, {0xB0, 32, 2}}, {0, {0xC0, 5}}, {10, {0xB0, 0, 3}}, {20, {0xC3, 7}}},
                  100,
                  {{0xB0, 0, 1}, {0xB0, 32, 2}, {0xC0, 5}, {0xB0, 0, 3}, {0xC3, 7}}},
        ChaseCase{"LastValueOfEveryControllerInNumberOrder",
                  {{0, {0xB1, 7, 90}}, {0, {0xB1, 10, 30}}, {5, {0xB1, 64, 127}}, {10, {0xB1, 7, 70}}, {10, {0xB1, 1, 20}},
                   {10, {0xB1, 11, 100}}, {12, {0xB1, 74, 9}}},
                  100,
                  {{0xB1, 1, 20}, {0xB1, 7, 70}, {0xB1, 10, 30}, {0xB1, 11, 100}, {0xB1, 64, 127}, {0xB1, 74, 9}}},
        ChaseCase{"PitchBendRangeByRpnThenBendAndPressure",
                  {{0, {0xB2, 101, 0}}, {0, {0xB2, 100, 0}}, {0, {0xB2, 6, 12}}, {0, {0xB2, 38, 0}}, {0, {0xB2, 101, 127}},
                   {0, {0xB2, 100, 127}}, {10, {0xE2, 0, 80}}, {20, {0xD2, 40}}, {30, {0xE2, 5, 70}}},
                  100,
                  {{0xB2, 101, 0}, {0xB2, 100, 0}, {0xB2, 6, 12}, {0xB2, 38, 0}, {0xB2, 101, 127}, {0xB2, 100, 127},
                   {0xE2, 5, 70}, {0xD2, 40}}},
        ChaseCase{"RpnAndNrpnValuesEachUnderTheirOwnSelectionWithTheLastSelectionKept",
                  {{0, {0xB0, 101, 0}}, {0, {0xB0, 100, 1}}, {0, {0xB0, 6, 64}}, {0, {0xB0, 38, 10}}, {1, {0xB0, 99, 1}},
                   {1, {0xB0, 98, 8}}, {1, {0xB0, 6, 70}}, {2, {0xB0, 101, 0}}, {2, {0xB0, 100, 1}}, {2, {0xB0, 6, 60}}},
                  100,
                  {{0xB0, 101, 0}, {0xB0, 100, 1}, {0xB0, 6, 60}, {0xB0, 38, 10}, {0xB0, 99, 1}, {0xB0, 98, 8}, {0xB0, 6, 70},
                   {0xB0, 101, 0}, {0xB0, 100, 1}}},
        ChaseCase{"SystemExclusiveInOrderAndAResetForgetsWhatCameBefore",
                  {{0, kGmOn}, {0, {0xC1, 10}}, {0, {0xB1, 7, 50}}, {10, kOtherSysEx}, {20, kGsReset}, {30, {0xC2, 20}},
                   {40, kXgOn}, {50, {0xC3, 30}}},
                  100,
                  // Channel 2's volume was the song's only before the reset: it is back at its power-on value.
                  {kGmOn, kOtherSysEx, kGsReset, kXgOn, {0xB1, 7, 100}, {0xC3, 30}}},
        ChaseCase{"EventsAtTheTargetPlayRatherThanChaseAndNotesNeverChase",
                  {{0, {0x90, 60, 100}}, {0, {0xC0, 1}}, {50, {0x80, 60, 0}}, {50, {0x91, 62, 100}}, {100, {0xC0, 2}}},
                  100,
                  {{0xC0, 1}}},
        ChaseCase{"WhatTheSongSetsOnlyLaterGoesBackToItsPowerOnValue",
                  {{0, {0xC4, 3}}, {200, {0xB4, 7, 30}}, {200, {0xB4, 11, 40}}, {200, {0xE4, 0, 0}}, {200, {0xD4, 9}},
                   {200, {0xB4, 64, 127}}, {200, {0xB4, 80, 5}}},
                  100,
                  {{0xC4, 3}, {0xB4, 7, 100}, {0xB4, 11, 127}, {0xB4, 64, 0}, {0xE4, 0, 64}, {0xD4, 0}}},
        ChaseCase{"ResetAllControllersLeavesTheirResetValues",
                  {{0, {0xB5, 1, 90}}, {0, {0xB5, 7, 90}}, {0, {0xE5, 0, 0}}, {10, {0xB5, 121, 0}}},
                  100,
                  {{0xB5, 1, 0}, {0xB5, 7, 90}, {0xB5, 11, 127}, {0xB5, 64, 0}, {0xB5, 65, 0}, {0xB5, 66, 0}, {0xB5, 67, 0},
                   {0xB5, 101, 127}, {0xB5, 100, 127}, {0xE5, 0, 64}, {0xD5, 0}}},
        ChaseCase{"AtTheBeginningNothingIsChased", {{0, kGmOn}, {0, {0xC0, 1}}}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Seeks use snapshots taken every few thousand events; what they give must
// equal the state replayed from the very beginning, on either side of one.
TEST(ChaseSnapshotTest, EqualsTheStateReplayedFromTheStart)
{
    // One controller event a tick cycling over the 16 channels, a program every 97th tick and
    // kXgOn at tick 6000, so state changes almost everywhere and a reset falls mid-song.
    Events events{{0, kGmOn}};
    for (std::uint32_t i = 0; i < 10000; ++i) {
        const auto channel = static_cast<std::uint8_t>(i % 16);
        const auto value = static_cast<std::uint8_t>(i % 128);
        events.push_back({i, {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(i % 3 == 0 ? 7 : 10), value}});
        if (i % 97 == 0) events.push_back({i, {static_cast<std::uint8_t>(0xC0 | channel), value}});
        if (i == 6000) events.push_back({i, kXgOn});
    }
    const TimedSong song = Timed(events, 20000);
    // use marks, for each channel, every controller number the song sends anywhere, and is what
    // AppendMessages gets here.
    SongChannelUse use{};
    for (std::size_t i = 0; i < song.Size(); ++i) {
        const auto message = song.Message(i);
        if ((message[0] & 0xF0) == 0xB0) use[message[0] & 0x0F].controllers.set(message[1]);
    }
    // Index 1 covers only kGmOn; 4095 to 4097 straddle 4096; 6100 lies just past the kXgOn;
    // song.Size() chases everything.
    for (std::size_t index : {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{6100},
                              std::size_t{9999}, song.Size()}) {
        ChaseState state;
        std::vector<Bytes> expected;
        // The reference replay copies system-exclusive messages in order, clears the state on a
        // reset, and applies every other message.
        for (std::size_t i = 0; i < index; ++i) {
            const auto message = song.Message(i);
            if (message[0] == 0xF0) {
                expected.emplace_back(message.begin(), message.end());
                if (ChaseState::IsReset(message)) state.Reset();
            } else {
                state.Apply(message);
            }
        }
        state.AppendMessages(use, expected);
        EXPECT_EQ(song.ChaseBefore(index), expected) << "before event " << index;
    }
}

}  // namespace
}  // namespace tamsel
