/*
 * Tests for lyrics extraction and layout. ExtractLyrics turns a song's text or lyric metas into
 * headers and lines, with each line's syllable ticks; LineAt and SungLength then find the part
 * being sung at a tick, and LyricsLayout maps pixel rows back to lines. IsKaraoke and KaraokeTitle
 * decide from "@" lines whether text events count as lyrics at all. The tests use SongOf songs
 * built in memory, plus real files when they are present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/diagnostics.h"
#include "model/smf_codec.h"

#include "song_builder.h"
#include "songview/lyrics.h"

namespace tamsel::songview::test {
namespace {

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes Meta(std::uint8_t type, const std::string& text)
{
    // The length goes into a single byte, which is valid only for texts shorter than 128 bytes.
    Bytes bytes{0xFF, type, static_cast<std::uint8_t>(text.size())};
    for (const char c : text) bytes.push_back(static_cast<std::uint8_t>(c));
    return bytes;
}

// A small karaoke file: a header track of "@" lines and a words track, with a
// text event of another kind in the melody track that must not become lyrics.
CMidi KaraokeSong()
{
    // The "@" lines become headers with the "@" removed. A backslash starts a paragraph and a
    // slash starts a new line, and the track-2 text stays out of the lyrics.
    return SongOf(
        {
            {0, 0, Meta(0x01, "@KMIDI KARAOKE FILE")},
            {0, 1, Meta(0x01, "@LENGL")},
            {0, 1, Meta(0x01, "@TLittle Song")},
            {480, 1, Meta(0x01, "\\Twin")},
            {720, 1, Meta(0x01, "kle ")},
            {960, 1, Meta(0x01, "star")},
            {1440, 1, Meta(0x01, "/How ")},
            {1920, 1, Meta(0x01, "I")},
            {2400, 1, Meta(0x01, "\\Up a")},
            {2880, 1, Meta(0x01, "bove")},
            {100, 2, Meta(0x01, "melody")},
        },
        4000, 3);
}

TEST(LyricsTest, ReadsAKaraokeFilesLinesAndHeaders)
{
    const Lyrics lyrics = ExtractLyrics(KaraokeSong());
    EXPECT_EQ(lyrics.headers, (std::vector<std::u16string>{u"KMIDI KARAOKE FILE", u"LENGL", u"TLittle Song"}));
    ASSERT_EQ(lyrics.lines.size(), 3u);
    // Each syllable's tick is kept, so "Twin", "kle " and "star" give 480, 720 and 960.
    EXPECT_EQ(lyrics.lines[0].text, u"Twinkle star");
    EXPECT_EQ(lyrics.lines[0].ticks, (std::vector<std::uint32_t>{480, 720, 960}));
    EXPECT_FALSE(lyrics.lines[0].paragraphStart);  // nothing before it to stand apart from
    EXPECT_EQ(lyrics.lines[1].text, u"How I");
    EXPECT_FALSE(lyrics.lines[1].paragraphStart);
    EXPECT_EQ(lyrics.lines[2].text, u"Up above");
    EXPECT_TRUE(lyrics.lines[2].paragraphStart);
}

TEST(LyricsTest, HighlightsTheLineAndThePartBeingSung)
{
    const Lyrics lyrics = ExtractLyrics(KaraokeSong());
    struct Case {
        std::uint64_t tick;
        std::optional<std::size_t> line;
        std::size_t sung;  // of that line
    } cases[] = {
        {0, std::nullopt, 0}, {479, std::nullopt, 0}, {480, 0, 4}, {719, 0, 4}, {720, 0, 8},
        {960, 0, 12},         {1439, 0, 12},          {1440, 1, 4}, {2400, 2, 4}, {4000, 2, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LineAt(lyrics, c.tick), c.line) << c.tick;
        if (c.line) {
            EXPECT_EQ(lyrics.lines[*c.line].SungLength(c.tick), c.sung) << c.tick;
        }
    }
}

TEST(LyricsTest, PrefersLyricEventsAndBreaksLinesAtLineBreaks)
{
    // CP932 "さくら" and "の花" split over two lyric events; the text events are then ignored.
    // Each event is decoded as the window decodes song texts: UTF-8, CP932 or Windows-1252.
    const CMidi song = SongOf(
        {
            {0, 0, Meta(0x01, "not lyrics")},
            {10, 0, Meta(0x05, "\x82\xB3\x82\xAD\x82\xE7")},
            {20, 0, Meta(0x05, "\x82\xCC\x89\xD4\r")},
            {30, 0, Meta(0x05, "tw\xC3\xB6\n\n")},
            {35, 0, Meta(0x05, "Kr\xFCger\r\n")},
            {40, 0, Meta(0x05, "")},
        },
        100);
    // "\r" and a single "\n" each end a line, while "\n\n" also makes the next line a paragraph.
    // The empty event at tick 40 adds no line, and syllableEnds 3 and 5 mark where each event's
    // text ends.
    const Lyrics lyrics = ExtractLyrics(song);
    ASSERT_EQ(lyrics.lines.size(), 3u);
    EXPECT_EQ(lyrics.lines[0].text, u"さくらの花");
    EXPECT_EQ(lyrics.lines[0].syllableEnds, (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(lyrics.lines[1].text, u"tw\u00F6");
    EXPECT_FALSE(lyrics.lines[1].paragraphStart);
    EXPECT_EQ(lyrics.lines[2].text, u"Kr\u00FCger");
    EXPECT_TRUE(lyrics.lines[2].paragraphStart);
    EXPECT_TRUE(lyrics.headers.empty());
}

// Notation programs and sequencers leave text events that are no lyrics.
TEST(LyricsTest, TextEventsAreLyricsOnlyInAKaraokeFile)
{
    const CMidi notation = SongOf(
        {
            {0, 0, Meta(0x01, "creator: GNU LilyPond 2.24.1")},
            {0, 1, Meta(0x01, "DURATION: 46")},
            {480, 1, Meta(0x01, "Allegro")},
        },
        1000, 2);
    // Without any "@" line the file is not karaoke: no lyrics come out and the title is empty.
    EXPECT_TRUE(ExtractLyrics(notation).lines.empty());
    EXPECT_FALSE(IsKaraoke(notation));
    EXPECT_TRUE(KaraokeTitle(notation).empty());

    // A karaoke file without "@KMIDI KARAOKE FILE" still marks itself with its other "@" lines.
    const CMidi karaoke = SongOf(
        {
            {0, 0, Meta(0x01, "@LENGL")},
            {0, 0, Meta(0x01, "@TTwinkle, Twinkle")},
            {0, 0, Meta(0x01, "@TSecond title line")},
            {480, 1, Meta(0x01, "\\Twin")},
            {720, 1, Meta(0x01, "kle")},
        },
        1000, 2);
    EXPECT_TRUE(IsKaraoke(karaoke));
    // The first "@T" line is the title and the second is ignored; "\\Twin" and "kle" join into one
    // line.
    EXPECT_EQ(KaraokeTitle(karaoke), u"Twinkle, Twinkle");
    ASSERT_EQ(ExtractLyrics(karaoke).lines.size(), 1u);
    EXPECT_EQ(ExtractLyrics(karaoke).lines[0].text, u"Twinkle");
}

// Karaoke files and songs with lyric events as other programs write them.
TEST(LyricsTest, ReadsTheLyricsOfRealKaraokeFiles)
{
    const std::filesystem::path folder = std::filesystem::path(TAMSEL_REALWORLD) / "karaoke";
    // Skipped when the TAMSEL_REALWORLD folder holds no karaoke files. IgnoreDiagnostics lets
    // files with faults still be read.
    if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no real-world karaoke files at " << folder;
    struct Case {
        const char* file;
        const char16_t* firstLine;
        const char16_t* title;
    } cases[] = {
        {"dmidiplayer__Negra_Sombra.kar", u"Cando penso que te fuches,", u"Negra Sombra"},
        {"dmidiplayer__twinkle.kar", u"Twinkle, Twinkle little star; ", u"Twinkle, Twinkle, Little Star"},
        {"dmidiplayer__Schubert_Standchen.mid", nullptr, u""},
    };
    for (const Case& c : cases) {
        CMidi song(1, 480);
        const std::vector<std::uint8_t> bytes = ReadWholeFile(folder / c.file);
        IgnoreDiagnostics faults;
        ReadStandardMidi(bytes, song, faults);
        const Lyrics lyrics = ExtractLyrics(song);
        ASSERT_FALSE(lyrics.lines.empty()) << c.file;
        // A null firstLine skips the text check; the Schubert file must still give lyrics, but its
        // karaoke title is empty.
        if (c.firstLine) {
            EXPECT_EQ(lyrics.lines[0].text, c.firstLine) << c.file;
        }
        EXPECT_EQ(KaraokeTitle(song), c.title) << c.file;
    }
}

TEST(LyricsTest, HitTestsLinesWithParagraphGaps)
{
    const Lyrics lyrics = ExtractLyrics(KaraokeSong());
    // The expected rows fit 20 pixels per line with 10 more before a paragraph line: 0, 20, then
    // 40 + 10 = 50, ending at 70. The gap from 40 to 49 belongs to no line.
    const LyricsLayout layout(lyrics, 20, 10);
    // Lines at 0, 20 and (after the gap) 50.
    struct Case {
        int y;
        std::optional<std::size_t> line;
    } cases[] = {{-1, std::nullopt}, {0, 0}, {19, 0}, {20, 1}, {39, 1}, {40, std::nullopt},
                 {49, std::nullopt}, {50, 2}, {69, 2}, {70, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(layout.LineAtY(c.y), c.line) << c.y;
    EXPECT_EQ(layout.ContentHeight(), 70);
}

}  // namespace
}  // namespace tamsel::songview::test
