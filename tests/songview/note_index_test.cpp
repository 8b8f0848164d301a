#include <gtest/gtest.h>

#include "song_builder.h"
#include "model/song_timeline.h"
#include "songview/lyrics.h"
#include "songview/note_index.h"

namespace tamsel::songview::test {
namespace {

struct Expected {
    std::uint32_t start;
    std::uint32_t length;
    int key;
    int velocity;
};

void ExpectNotes(const NoteIndex& index, int channel, const std::vector<Expected>& expected)
{
    const auto notes = index.Notes(channel);
    ASSERT_EQ(notes.size(), expected.size()) << "channel " << channel;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(notes[i].start, expected[i].start) << i;
        EXPECT_EQ(notes[i].length, expected[i].length) << i;
        EXPECT_EQ(notes[i].key, expected[i].key) << i;
        EXPECT_EQ(notes[i].velocity, expected[i].velocity) << i;
    }
}

TEST(NoteIndexTest, PairsNotesAsAPlayerDoes)
{
    const CMidi song = SongOf(
        {
            // Two overlapping notes of one key: the first off ends the first on.
            {0, 0, On(0, 60, 10)},
            {100, 0, On(0, 60, 20)},
            {200, 0, Off(0, 60)},
            {300, 0, Off(0, 60)},
            // Velocity 0 ends a note; a note-off without a note is nothing.
            {400, 0, On(0, 62, 30)},
            {450, 0, Off(0, 64)},
            {500, 0, On(0, 62, 0)},
            // The same key on another channel is another note.
            {0, 0, On(1, 60, 40)},
            {50, 0, Off(1, 60)},
            // Ended in another track: the tracks play as one.
            {600, 1, On(2, 70, 50)},
            {700, 2, Off(2, 70)},
            // Never ended: lasts to the song's end.
            {800, 0, On(3, 72, 60)},
            // Ended at its own tick: a note of length 0.
            {900, 0, On(4, 40, 70)},
            {900, 0, Off(4, 40)},
        },
        1000, 3);
    const NoteIndex index = NoteIndex::Build(song);
    ExpectNotes(index, 0, {{0, 200, 60, 10}, {100, 200, 60, 20}, {400, 100, 62, 30}});
    ExpectNotes(index, 1, {{0, 50, 60, 40}});
    ExpectNotes(index, 2, {{600, 100, 70, 50}});
    ExpectNotes(index, 3, {{800, 200, 72, 60}});
    ExpectNotes(index, 4, {{900, 0, 40, 70}});
    EXPECT_EQ(index.EndTick(), 1000u);
}

TEST(NoteIndexTest, KeepsNotesOfManyTracksInStartOrder)
{
    const CMidi song = SongOf({{300, 1, On(0, 50)}, {310, 1, Off(0, 50)}, {100, 2, On(0, 51)}, {400, 2, Off(0, 51)},
                               {200, 0, On(0, 52)}, {210, 0, Off(0, 52)}},
                              500, 3);
    ExpectNotes(NoteIndex::Build(song), 0, {{100, 300, 51, 100}, {200, 10, 52, 100}, {300, 10, 50, 100}});
}

// A format 2 song's tracks are patterns played one after another: the view
// lays each after the end of the one before, with its own time signature
// from a bar of its own, and its words at their time.
TEST(NoteIndexTest, LaysTheTracksOfAFormat2SongEndToEnd)
{
    CMidi song(2, 480);
    song.m_Header.m_Format = 2;
    const Bytes end{0xFF, 0x2F, 0x00};
    song.InsertMsg(0, 0, Bytes{0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08});  // 3/4
    song.InsertMsg(0, 0, On(0, 60));
    song.InsertMsg(480, 0, Off(0, 60));
    song.InsertMsg(1000, 0, end);  // in the middle of the first bar
    song.InsertMsg(0, 1, Bytes{0xFF, 0x05, 0x02, 'l', 'a'});
    song.InsertMsg(0, 1, On(0, 62));
    song.InsertMsg(240, 1, Off(0, 62));
    song.InsertMsg(480, 1, end);

    const NoteIndex index = NoteIndex::Build(song);
    ExpectNotes(index, 0, {{0, 480, 60, 100}, {1000, 240, 62, 100}});
    EXPECT_EQ(index.EndTick(), 1480u);

    const SongTimeline timeline = SongTimeline::FromSong(song);
    EXPECT_EQ(timeline.LengthTicks(), 1480u);
    EXPECT_EQ(timeline.BarBeatAt(999), (BarBeat{1, 3, 39}));
    EXPECT_EQ(timeline.BarBeatAt(1000), (BarBeat{2, 1, 0}));
    EXPECT_EQ(timeline.BarStart(2), 1000u);
    EXPECT_EQ(timeline.BarBeatAt(1000 + 4 * 480), (BarBeat{3, 1, 0}));  // back in 4/4

    const Lyrics lyrics = ExtractLyrics(song);
    ASSERT_EQ(lyrics.lines.size(), 1u);
    EXPECT_EQ(lyrics.lines[0].ticks, (std::vector<std::uint32_t>{1000}));
}

TEST(NoteIndexTest, SummarisesEachChannel)
{
    const CMidi song = SongOf(
        {
            // The instrument is the one set when the channel's first note plays.
            {0, 0, Bytes{0xB0, 0x00, 0x08}},
            {0, 0, Bytes{0xB0, 0x20, 0x01}},
            {0, 0, Bytes{0xC0, 0x18}},
            {10, 0, On(0, 60)},
            {20, 0, Bytes{0xC0, 0x30}},
            {30, 0, On(0, 61)},
            // A channel without notes shows what it was set to last.
            {0, 0, Bytes{0xC1, 0x05}},
            {5, 0, Bytes{0xC1, 0x06}},
            // A controller alone makes a channel used.
            {0, 0, Bytes{0xB2, 0x07, 0x64}},
        },
        100);
    const NoteIndex index = NoteIndex::Build(song);
    const ChannelSummary& piano = index.Summary(0);
    EXPECT_TRUE(piano.used);
    EXPECT_EQ(piano.noteCount, 2u);
    EXPECT_EQ(piano.program, 0x18);
    EXPECT_EQ(piano.bankMsb, 8);
    EXPECT_EQ(piano.bankLsb, 1);
    EXPECT_EQ(index.Summary(1).program, 6);
    EXPECT_EQ(index.Summary(1).noteCount, 0u);
    EXPECT_TRUE(index.Summary(2).used);
    EXPECT_FALSE(index.Summary(3).used);
}

TEST(NoteIndexTest, TellsWhichNotesSoundAtATick)
{
    // Key 60 is held far longer than the channel's other notes, and kept apart as a long note.
    const CMidi song = SongOf({{0, 0, On(0, 60)}, {1000, 0, Off(0, 60)}, {100, 0, On(0, 64)}, {200, 0, Off(0, 64)},
                               {300, 0, On(0, 65)}, {400, 0, Off(0, 65)}, {150, 0, On(1, 67)}, {300, 0, Off(1, 67)}},
                              1000);
    const NoteIndex index = NoteIndex::Build(song);
    struct Case {
        std::uint64_t tick;
        std::bitset<kChannelCount> muted;
        std::vector<int> keys;
    } cases[] = {
        {0, {}, {60}},          {99, {}, {60}},        {100, {}, {60, 64}},
        {160, {}, {60, 64, 67}}, {200, {}, {60, 67}},   {160, std::bitset<kChannelCount>(0b10), {60, 64}},
        {350, {}, {60, 65}},    {1000, {}, {}},
    };
    ASSERT_EQ(index.LongNotes(0).size(), 1u);
    for (const Case& c : cases) {
        std::bitset<128> expected;
        for (const int key : c.keys) expected.set(key);
        EXPECT_EQ(index.KeysDown(c.tick, c.muted), expected) << c.tick;
    }
}

}  // namespace
}  // namespace tamsel::songview::test
