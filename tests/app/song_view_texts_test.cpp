/*
 * Checks the song view's texts against fixed cases. Channel names count from 1 and list any lines
 * after them. An instrument name gets a bank suffix only when the bank fields are nonzero, and the
 * tenth channel names drums even with program 0x30. Window titles add the second text only when
 * the flag is true.
 */
#include <gtest/gtest.h>

#include "app/logic/program_names.h"
#include "app/logic/song_view_texts.h"

namespace tamsel::app::test {
namespace {

TEST(SongViewTextsTest, NamesChannelsAndTheirInstruments)
{
    struct Case {
        songview::ChannelRow row;
        const char* name;
        const char* instrument;
    };
    const Case cases[] = {
        {{0, {}, 0, 0, 0, 1}, "1ch", "アコースティック・グランド・ピアノ"},
        {{3, {}, 0x30, 8, 2, 1}, "4ch", "ストリングス・アンサンブル1 (バンク 8:2)"},
        {{4, {}, 0x13, 1, 0, 1}, "5ch", "チャーチ・オルガン (バンク 1)"},
        {{9, {}, 0x30, 0, 0, 2}, "10ch", "ドラム"},
        {{9, {16, 17, 18}, 0, 0, 0, 0}, "10ch ライン 16・17・18", "ドラム"},
        {{10, {10}, 127, 0, 0, 0}, "11ch ライン 10", "銃声"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelName(c.row), c.name);
        EXPECT_EQ(InstrumentName(c.row), c.instrument) << c.name;
    }
    // Programs run from 0 to 127, and a number on either side of that range gives an empty name.
    EXPECT_EQ(ProgramName(128), "");
    EXPECT_EQ(ProgramName(-1), "");
}

TEST(SongViewTextsTest, TitlesTheWindowWithTheSongAndAPellomarSongsBuilder)
{
    // With no title and the flag off, the separators go too and only the view's own name is left.
    EXPECT_EQ(SongViewTitle(u"夜想曲", u"山田", true), u"夜想曲 / 山田 - ソングビュー");
    EXPECT_EQ(SongViewTitle(u"Song", u"(C) 1999", false), u"Song - ソングビュー");
    EXPECT_EQ(SongViewTitle(u"", u"", false), u"ソングビュー");
}

}  // namespace
}  // namespace tamsel::app::test
