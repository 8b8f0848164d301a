/*
 * Tests for the song view's channel list and its mute and solo mix. Songs are built with SongOf,
 * indexed by NoteIndex::Build and passed to ChannelRows; the flag passed with them switches
 * between listing only the channels the events use and listing a Pellomar song's 16 fixed channels
 * with the lines each one carries. ChannelMix is then checked on its own, from mute and solo bit
 * masks.
 */
#include <gtest/gtest.h>

#include <array>

#include "song_builder.h"
#include "songview/channel_list.h"

namespace tamsel::songview::test {
namespace {

TEST(ChannelListTest, ListsUsedChannelsWithInstrumentBankAndNotes)
{
    // B3 00 08 and B3 20 02 are bank select MSB (controller 0) and LSB (controller 32) on channel
    // 3. Channel 4 sets only the MSB, so its LSB reads 0.
    const CMidi song = SongOf(
        {
            {0, 0, Bytes{0xC0, 0x00}},
            {0, 0, On(0, 60)},
            {0, 0, Bytes{0xB3, 0x00, 0x08}},
            {0, 0, Bytes{0xB3, 0x20, 0x02}},
            {0, 0, Bytes{0xC3, 0x30}},
            {0, 0, Bytes{0xB4, 0x00, 0x01}},
            {0, 0, Bytes{0xC4, 0x13}},
            {0, 0, On(9, 36)},
            {10, 0, On(9, 38)},
        },
        100);
    // Rows come in channel order, and only channels with events are listed: 0, 3, 4 and 9. The
    // Pellomar flag is false, so no row carries lines.
    const auto rows = ChannelRows(NoteIndex::Build(song), false);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].channel, 0);
    EXPECT_TRUE(rows[0].lines.empty());
    EXPECT_EQ(rows[0].program, 0);
    EXPECT_EQ(rows[0].noteCount, 1u);
    EXPECT_EQ((std::array{rows[1].channel, rows[1].program, rows[1].bankMsb, rows[1].bankLsb}), (std::array{3, 0x30, 8, 2}));
    EXPECT_EQ((std::array{rows[2].channel, rows[2].program, rows[2].bankMsb, rows[2].bankLsb}), (std::array{4, 0x13, 1, 0}));
    EXPECT_EQ(rows[3].channel, 9);
    EXPECT_TRUE(rows[3].Drums());
    EXPECT_FALSE(rows[2].Drums());
    EXPECT_EQ(rows[3].noteCount, 2u);
}

TEST(ChannelListTest, TellsChannelsWithNotesFromThoseWithout)
{
    struct Case {
        const char* what;
        std::vector<At> events;
        bool hasNotes;
    };
    // A channel with any event is listed. HasNotes needs a note-on of velocity above 0, and an
    // unended note still counts.
    const std::vector<Case> cases = {
        {"a note", {{0, 0, On(2, 60)}, {10, 0, Off(2, 60)}}, true},
        {"a note never ended", {{0, 0, On(2, 60)}}, true},
        {"only a program change", {{0, 0, Bytes{0xC2, 0x10}}}, false},
        {"only controllers", {{0, 0, Bytes{0xB2, 0x07, 0x64}}, {0, 0, Bytes{0xE2, 0x00, 0x40}}}, false},
        {"a note-on of velocity 0, which is a note-off", {{0, 0, On(2, 60, 0)}}, false},
        {"a note-off without a note", {{0, 0, Off(2, 60)}}, false},
    };
    for (const Case& c : cases) {
        const auto rows = ChannelRows(NoteIndex::Build(SongOf(c.events, 100)), false);
        ASSERT_EQ(rows.size(), 1u) << c.what << ": a used channel is listed";
        EXPECT_EQ(rows[0].channel, 2) << c.what;
        EXPECT_EQ(rows[0].HasNotes(), c.hasNotes) << c.what;
    }
    // A Pellomar song lists its lines' channels whether they play or not.
    const auto pellomar = ChannelRows(NoteIndex::Build(SongOf({{0, 0, On(0, 60)}}, 100)), true);
    ASSERT_EQ(pellomar.size(), 16u);
    EXPECT_TRUE(pellomar[0].HasNotes());
    EXPECT_FALSE(pellomar[1].HasNotes());
}

TEST(ChannelListTest, ShowsAPellomarSongsLinesOnTheirChannels)
{
    // An empty song still gives 16 rows, so the Pellomar rows come from the flag rather than from
    // the events.
    const auto rows = ChannelRows(NoteIndex::Build(SongOf({}, 0)), true);
    // Lines 1 to 18 on fifteen channels; channel 11 (index 10) carries line 10.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[0].lines, std::vector<int>{1});
    EXPECT_EQ(rows[8].lines, std::vector<int>{9});
    EXPECT_EQ(rows[9].lines, (std::vector<int>{16, 17, 18}));
    EXPECT_EQ(rows[10].lines, std::vector<int>{10});
    EXPECT_EQ(rows[15].lines, std::vector<int>{15});
}

TEST(ChannelListTest, ResolvesMuteAndSolo)
{
    struct Case {
        unsigned mute;
        unsigned solo;
        unsigned silenced;
    } cases[] = {
        {0, 0, 0},
        {0b0001, 0, 0b0001},
        {0, 0b0010, 0xFFFD},       // solo: every other channel
        {0, 0b0110, 0xFFF9},       // two soloed channels both sound
        {0b0010, 0b0010, 0xFFFF},  // muted wins over solo
    };
    // Every case fits Silenced = mute | ~solo, taken over the 16 channels when any solo bit is
    // set. For example, solo 0b0110 gives 0xFFF9, and mute 0b0010 with solo 0b0010 gives 0xFFFD |
    // 0b0010 = 0xFFFF.
    for (const Case& c : cases) {
        const ChannelMix mix{std::bitset<kChannelCount>(c.mute), std::bitset<kChannelCount>(c.solo)};
        EXPECT_EQ(mix.Silenced().to_ulong(), c.silenced) << c.mute << "/" << c.solo;
    }
}

}  // namespace
}  // namespace tamsel::songview::test
