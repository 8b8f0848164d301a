/*
 * Tests for opening and saving song files, using Google Test. Each test writes bytes into a
 * temporary folder, calls OpenSongFile or SaveStandardMidiFile, and checks four things: the song's
 * events through TimedEvents, the decoded texts in m_Texts, the faults gathered in m_Faults, and
 * for RIFF MIDI files the SongExtras that locate an embedded SoundFont. DetectSongKind is checked
 * apart from file access, on raw byte spans. Several tests seed m_Song and m_Texts with known
 * content first, so that a refused or unrecognised file can be shown to leave both untouched.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/file.h"
#include "model/smf_codec.h"
#include "songfile/song_file.h"
#include "output/fluid_synth_setup.h"
#include "support/cut_soundfont.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

using namespace std::literals;

// Renders track 0 as one string per event, "tick: HH HH ...", with the tick absolute: each event's
// delta is added to a running sum. For example, deltas 0 and 120 on 90 3C 7F and 80 3C 40 give "0:
// 90 3C 7F" and "120: 80 3C 40". Only the first track is read, so these tests compare single-track
// songs.
std::vector<std::string> TimedEvents(const CMidi& song)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::vector<std::string> out;
    std::uint64_t tick = 0;
    for (const CMidiObj& event : song.Tracks()[0].m_EventList) {
        tick += event.m_Delta;
        std::string line = std::to_string(tick) + ":";
        // The high nibble and the low nibble each index kDigits, so every byte becomes two
        // uppercase hex digits after a space.
        for (const std::uint8_t byte : event.Data()) line += {' ', kDigits[byte >> 4], kDigits[byte & 15]};
        out.push_back(std::move(line));
    }
    return out;
}

// The span views the string's own characters without copying, so the string must outlive every use
// of the span.
std::span<const std::uint8_t> Bytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The byte strings that hold NULs are built with the "s" suffix: a std::string made from a plain
// literal would stop at the first NUL and lose the rest of the header.
struct KindCase {
    const char* name;
    std::string bytes;
    SongKind kind;
};

// Google Test calls this to name each parameter in its output, so a failing case prints as "Smf"
// or "RiffWave" instead of raw bytes.
void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class DetectSongKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(DetectSongKindTest, Detects) { EXPECT_EQ(DetectSongKind(Bytes(GetParam().bytes)), GetParam().kind); }

// The cases show the rules: the four-byte magic alone is enough, the match is case-sensitive and
// must begin at byte 0, and a RIFF file counts only when its form type is the full "RMID" (a WAVE
// form, or an 11-byte file that stops at "RMI", is Neither).
INSTANTIATE_TEST_SUITE_P(SongFile, DetectSongKindTest,
                         ::testing::Values(KindCase{"Smf", "MThd\0\0\0\6"s, SongKind::StandardMidi},
                                           KindCase{"Pellomar", "PLMR\r\n", SongKind::Pellomar},
                                           KindCase{"MagicAlone", "PLMR", SongKind::Pellomar},
                                           KindCase{"TooShort", "PLM", SongKind::Neither},
                                           KindCase{"Empty", "", SongKind::Neither},
                                           KindCase{"CaseMatters", "plmr", SongKind::Neither},
                                           KindCase{"Text", "hello", SongKind::Neither},
                                           KindCase{"MagicNotAtStart", " PLMR", SongKind::Neither},
                                           KindCase{"RiffMidi", "RIFF\x04\0\0\0RMID"s, SongKind::RiffMidi},
                                           KindCase{"RiffWave", "RIFF\x04\0\0\0WAVE"s, SongKind::Neither},
                                           KindCase{"RiffAlone", "RIFF\x04\0\0\0RMI"s, SongKind::Neither}));

class SongFileTest : public ::testing::Test {
protected:
    // m_Temp must stay declared before m_Folder: members are built in declaration order, and
    // m_Folder reads m_Temp.Path() while it is initialised.
    test::TempFolder m_Temp;
    const std::filesystem::path m_Folder = m_Temp.Path();

    // Written in binary mode so that "\r\n" and NUL bytes reach the file unchanged; a second call
    // with the same name overwrites the earlier file.
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const
    {
        const std::filesystem::path path = m_Folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // m_Song and m_Texts start with known "old" content, so that a test can tell whether
    // OpenSongFile replaced them or left them alone.
    CMidi m_Song{1, 480};
    SongTexts m_Texts{u"old title", u"old copyright", u"old comment", u"old title"};
    CollectingDiagnostics m_Faults;
};

TEST_F(SongFileTest, PellomarTextsAndSongKeepCp932Bytes)
{
    // 曲 is 8B C8 and 作者 is 8D EC 8E D2 in CP932.
    const auto path = Write("tune.pmr", "PLMR\r\nTimeBase=96\r\nTitle=\x8B\xC8\r\nBuilder=\x8D\xEC\x8E\xD2\r\n"
                                        "Comment=a\\r\\nb\r\n0=[#30:0120]\r\n1=A\r\n");
    // The tempo meta FF 51 holds 0x07A120 = 500,000 microseconds per quarter note. The escaped
    // "\r\n" in Comment becomes a real CR LF in the text, while the title and author metas keep
    // their CP932 bytes as they were.
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::Pellomar);
    EXPECT_EQ(m_Texts.title, u"曲");
    EXPECT_EQ(m_Texts.copyright, u"作者");
    EXPECT_EQ(m_Texts.comment, u"a\r\nb");
    EXPECT_TRUE(m_Faults.Empty());
    EXPECT_EQ(m_Song.m_Header.m_Division, 96);
    EXPECT_EQ(TimedEvents(m_Song), (std::vector<std::string>{"0: FF 03 02 8B C8", "0: FF 02 04 8D EC 8E D2",
                                                             "0: FF 51 03 07 A1 20", "0: 90 3C 7F", "120: 80 3C 40",
                                                             "120: FF 2F 00"}));
}

TEST_F(SongFileTest, PellomarWithoutTitleShowsFileName)
{
    // With no Title line the shown title falls back to the file name, extension included, but the
    // title meta written into the song stays empty ("FF 03 00").
    const auto path = Write("my tune.pmr", "PLMR\r\n1=A\r\n");
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::Pellomar);
    EXPECT_EQ(m_Texts.title, u"my tune.pmr");
    EXPECT_EQ(m_Texts.copyright, u"");
    EXPECT_EQ(m_Texts.comment, u"");
    EXPECT_EQ(TimedEvents(m_Song).front(), "0: FF 03 00");
}

TEST_F(SongFileTest, NulByteHidesTheRest)
{
    const auto path = Write("tune.pmr", "PLMR\r\nTitle=a\r\n\0Builder=b\r\n1=A\r\n"s);
    OpenSongFile(path, m_Song, m_Texts, m_Faults);
    EXPECT_EQ(m_Texts.copyright, u"");
    EXPECT_EQ(TimedEvents(m_Song), (std::vector<std::string>{"0: FF 03 01 61", "0: FF 02 00", "0: FF 2F 00"}));
}

// A broken byte becomes one U+FFFD, a rest; the "-" after it stays a tie.
TEST_F(SongFileTest, InvalidBytesBecomeOneCharacterEach)
{
    const auto path = Write("tune.pmr", "PLMR\r\nTitle=\x80\r\n1=A\x81-B\r\n");
    OpenSongFile(path, m_Song, m_Texts, m_Faults);
    EXPECT_EQ(m_Texts.title, u"\uFFFD");
    // The title meta stores 3F ('?') although the text shows U+FFFD. Trace: A plays 0 to 120, the
    // broken byte rests 120 to 240, the tie stretches that rest to 360, and B plays 360 to 480.
    EXPECT_EQ(TimedEvents(m_Song), (std::vector<std::string>{"0: FF 03 01 3F", "0: FF 02 00", "0: 90 3C 7F",
                                                             "120: 80 3C 40", "360: 90 3D 7F", "480: 80 3D 40",
                                                             "480: FF 2F 00"}));
}

// Each text shows in its own encoding; the bytes stay as they were.
TEST_F(SongFileTest, SmfTextsKeepCommentAndBytes)
{
    CMidi written(1, 240);
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x03, 0x02, 0x8B, 0xC8});
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x02, 0x05, 0xA9, 0x20, 0x4B, 0x72, 0xFC});
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    const auto path = Write("tune.mid", WriteStandardMidi(written));
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::StandardMidi);
    EXPECT_EQ(m_Texts.title, u"曲");
    EXPECT_EQ(m_Texts.copyright, u"© Krü");
    // Opening must not rewrite the song: its bytes match what was written. An SMF has no comment,
    // so the comment keeps its old value.
    EXPECT_EQ(WriteStandardMidi(m_Song), WriteStandardMidi(written));
    EXPECT_EQ(m_Texts.comment, u"old comment");
    EXPECT_EQ(m_Song.m_Header.m_Division, 240);
    EXPECT_TRUE(m_Faults.Empty());
}

TEST_F(SongFileTest, SmfWithoutTitleShowsFileName)
{
    // An SMF with no title meta shows its file name, just as a Pellomar file does.
    const auto path = Write("tune.mid", WriteStandardMidi(CMidi(1, 480)));
    OpenSongFile(path, m_Song, m_Texts, m_Faults);
    EXPECT_EQ(m_Texts.title, u"tune.mid");
    EXPECT_EQ(m_Texts.copyright, u"");
}

// The window's title field keeps the song's own title; the list, the song
// view and the player controls show a karaoke file's "@T" line without its code.
TEST_F(SongFileTest, AKaraokeTitleIsShownWithoutItsCode)
{
    // The length is stored in a single byte, which is a valid variable-length quantity only for
    // texts shorter than 128 bytes; every text here is short.
    const auto meta = [](std::uint8_t type, std::string_view text) {
        std::vector<std::uint8_t> bytes{0xFF, type, static_cast<std::uint8_t>(text.size())};
        bytes.insert(bytes.end(), text.begin(), text.end());
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint8_t>> events;
        std::u16string title;
        std::u16string shown;
    } cases[] = {
        {"KaraokeLine", {meta(0x03, "Words"), meta(0x01, "@KMIDI KARAOKE FILE"), meta(0x01, "@TNegra Sombra")},
         u"Words", u"Negra Sombra"},
        {"TitleWithTheCode", {meta(0x03, "@TTwinkle")}, u"@TTwinkle", u"Twinkle"},
        {"NoKaraoke", {meta(0x03, "Tune"), meta(0x01, "@ not a code")}, u"Tune", u"Tune"},
        {"NoTitleAtAll", {}, u"tune.mid", u"tune.mid"},
    };
    // Every case reuses the same fixture objects and rewrites tune.mid, so each assertion depends
    // only on the file just opened. In "NoTitleAtAll" the shown title falls back to the file name.
    for (const Case& c : cases) {
        CMidi written(1, 480);
        for (const auto& event : c.events) written.AddMsgTail(0, 0, event);
        written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
        const auto path = Write("tune.mid", WriteStandardMidi(written));
        ASSERT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::StandardMidi) << c.name;
        EXPECT_EQ(m_Texts.title, c.title) << c.name;
        EXPECT_EQ(m_Texts.shownTitle, c.shown) << c.name;
    }
}

TEST_F(SongFileTest, SmfFaultsAreReported)
{
    // A data byte where a status byte is due, with no status before it.
    const auto path = Write("broken.mid", "MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x3C\x40\0"s);
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::StandardMidi);
    ASSERT_FALSE(m_Faults.Empty());
    EXPECT_EQ(m_Faults.Reports().front().fault, ReadFault::ReadFailed);
    EXPECT_EQ(m_Faults.Reports().front().offset, 23u);
}

TEST_F(SongFileTest, NeitherKindChangesNothing)
{
    m_Song.AddMsgTail(7, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    // The same path is rewritten each round, the empty file included; none of the three is
    // recognised, so the seeded note at tick 7 and the old texts survive every round.
    for (const std::string_view bytes : {"just text"sv, "PLM"sv, ""sv}) {
        const auto path = Write("other.txt", bytes);
        EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongKind::Neither);
        EXPECT_EQ(TimedEvents(m_Song), std::vector<std::string>{"7: 90 3C 64"});
        EXPECT_EQ(m_Texts.title, u"old title");
        EXPECT_EQ(m_Texts.comment, u"old comment");
    }
}

// Every [%7] before a long text carries all of it, so a small file could ask
// for texts that grow with the square of its size; past 256 MiB it is refused.
TEST_F(SongFileTest, SongWhoseTextsOutgrowMemoryIsRefused)
{
    // 130 markers plus the final one each carry the 2 MiB text (2 << 20): 131 × 2 MiB = 262 MiB,
    // past the 256 MiB limit, so SongTooLarge is thrown before the song or the texts change.
    std::string line;
    for (int i = 0; i < 130; ++i) line += "[%7]";
    line += "[%7:" + std::string(std::size_t{2} << 20, 'x') + "]";
    const auto path = Write("huge.pmr", "PLMR\r\nTitle=huge\r\n1=" + line + "\r\n");
    m_Song.AddMsgTail(7, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    EXPECT_THROW(OpenSongFile(path, m_Song, m_Texts, m_Faults), SongTooLarge);
    EXPECT_EQ(TimedEvents(m_Song), std::vector<std::string>{"7: 90 3C 64"});
    EXPECT_EQ(m_Texts.title, u"old title");
}

// Chords on every line expand a small file many times over (a 90 MB file
// once ran out of memory after a minute). Past the memory limit the song is
// refused, the one before kept; the limit is lowered here to keep the test
// small, the path is the one the machine's limit takes.
TEST_F(SongFileTest, ChordsPastTheMemoryLimitAreRefusedAndTheSongStays)
{
    std::string file = "PLMR\r\nTitle=chords\r\n";
    for (int line = 1; line <= 18; ++line) {
        file += std::to_string(line) + "=[%10:3,7,10,14,17,21]" + std::string(20'000, 'a') + "\r\n";
    }
    // 18 lines of 20,000 seven-note chords: about 5 million events, 120 MB.
    const auto path = Write("chords.pmr", file);
    m_Song.AddMsgTail(7, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    // The fifth argument lowers the memory limit to 64 MiB; the estimate of about 120 MB falls
    // between this limit and the 256 MiB used next.
    EXPECT_THROW(OpenSongFile(path, m_Song, m_Texts, m_Faults, std::uint64_t{64} << 20), SongTooLarge);
    EXPECT_EQ(TimedEvents(m_Song), std::vector<std::string>{"7: 90 3C 64"});
    EXPECT_EQ(m_Texts.title, u"old title");

    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults, std::uint64_t{256} << 20), SongKind::Pellomar);
    EXPECT_EQ(m_Song.Tracks()[0].m_EventList.size(), 18u * 20'000 * 14 + 3);
    EXPECT_EQ(m_Texts.title, u"chords");
}

// "id" <little-endian length> body, padded to even.
std::string RiffChunk(std::string_view id, std::string_view body)
{
    // Example: RiffChunk("data", "abc") gives "data", the bytes 03 00 00 00, then "abc" and one
    // pad NUL, 12 bytes in all. The length field holds the unpadded body size.
    std::string chunk(id);
    for (int shift = 0; shift < 32; shift += 8) chunk += static_cast<char>(body.size() >> shift & 0xFF);
    chunk += body;
    if (body.size() % 2 == 1) chunk += '\0';
    return chunk;
}

std::string RiffMidiFile(std::string_view smf, std::string_view more = {})
{
    // Builds "RIFF" <length> "RMID", then the data chunk holding the SMF, then any further chunks
    // appended as given.
    return RiffChunk("RIFF", "RMID" + RiffChunk("data", smf) + std::string(more));
}

// An .rmi file opens as the SMF it wraps, and tells where its SoundFont is.
TEST_F(SongFileTest, RiffMidiOpensLikeItsSmf)
{
    CMidi written(1, 240);
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x03, 0x04, 0x52, 0x4D, 0x49, 0x44});
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    written.AddMsgTail(240, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    const std::string smf = WriteStandardMidi(written);
    const std::string soundFont = RiffChunk("RIFF", "sfbk" + RiffChunk("LIST", "INFO") + RiffChunk("LIST", "sdta") +
                                                        RiffChunk("LIST", "pdta"));
    // The SoundFont follows an 8-byte LIST chunk whose body is not a well-formed INFO list; the
    // file still opens without faults.
    const auto path = Write("tune.rmi", RiffMidiFile(smf, RiffChunk("LIST", "INFOINAM") + soundFont));

    SongExtras extras;
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults, extras), SongKind::RiffMidi);
    EXPECT_EQ(WriteStandardMidi(m_Song), smf);
    EXPECT_EQ(m_Texts.title, u"RMID");
    EXPECT_TRUE(m_Faults.Empty());
    ASSERT_TRUE(extras.embeddedSoundFont);
    // offset and length count bytes in the .rmi file itself, so cutting that range out of the raw
    // file gives back the whole "RIFF" ... "sfbk" chunk.
    EXPECT_EQ(Read(path).substr(extras.embeddedSoundFont->offset, extras.embeddedSoundFont->length), soundFont);

    // The plain overload opens it too; a file without a SoundFont tells of none.
    const auto plain = Write("plain.rmi", RiffMidiFile(smf));
    EXPECT_EQ(OpenSongFile(plain, m_Song, m_Texts, m_Faults), SongKind::RiffMidi);
    // The same extras object is passed again, and it comes back with no SoundFont: opening resets
    // it rather than keeping the earlier range.
    EXPECT_EQ(OpenSongFile(plain, m_Song, m_Texts, m_Faults, extras), SongKind::RiffMidi);
    EXPECT_FALSE(extras.embeddedSoundFont);
    EXPECT_TRUE(m_Faults.Empty());
}

// Faults in the wrapped SMF name their place in the file; banks that cannot
// play are told of once and the song plays on.
TEST_F(SongFileTest, RiffMidiFaultsAreReportedAndTheSongStays)
{
    // The same broken SMF as in SmfFaultsAreReported, now wrapped: an sfbk RIFF with only INFO,
    // followed by a DLS bank.
    const std::string brokenSmf = "MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\x3C\x40\0"s;
    const std::string badSoundFont = RiffChunk("RIFF", "sfbk" + RiffChunk("LIST", "INFO"));
    const std::string dls = RiffChunk("RIFF", "DLS " + RiffChunk("LIST", "lins"));
    const auto path = Write("broken.rmi", RiffMidiFile(brokenSmf, badSoundFont + dls));
    SongExtras extras;
    EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, m_Faults, extras), SongKind::RiffMidi);
    EXPECT_FALSE(extras.embeddedSoundFont);
    std::vector<ReadFault> faults;
    for (const Diagnostic& report : m_Faults.Reports()) faults.push_back(report.fault);
    // The order is the SMF's own fault first, then one fault for each bank that cannot be used;
    // the song still opens as RiffMidi.
    ASSERT_EQ(faults, (std::vector<ReadFault>{ReadFault::ReadFailed, ReadFault::EmbeddedSoundFont, ReadFault::EmbeddedDls}));
    CollectingDiagnostics alone;
    CMidi song;
    ReadStandardMidi(Bytes(brokenSmf), song, alone);
    ASSERT_FALSE(alone.Empty());
    // The 20 is the bytes before the SMF: "RIFF", its length, "RMID", "data" and the data chunk's
    // length, 4 bytes each.
    EXPECT_EQ(m_Faults.Reports().front().offset, alone.Reports().front().offset + 20);
}

// A file with no song in it opens nothing, whether its data chunk is missing
// or empty: the song and texts of before stay.
TEST_F(SongFileTest, RiffMidiWithoutASongChangesNothing)
{
    m_Song.AddMsgTail(7, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    // Two files, one with no data chunk and one with an empty data chunk. A fresh collector each
    // round lets the test require exactly one RiffChunk fault.
    for (const std::string& bytes : {RiffChunk("RIFF", "RMID" + RiffChunk("LIST", "INFO")),
                                     RiffChunk("RIFF", "RMID" + RiffChunk("data", "") + RiffChunk("LIST", "INFO"))}) {
        CollectingDiagnostics faults;
        const auto path = Write("broken.rmi", bytes);
        EXPECT_EQ(OpenSongFile(path, m_Song, m_Texts, faults), SongKind::Neither);
        EXPECT_EQ(TimedEvents(m_Song), std::vector<std::string>{"7: 90 3C 64"});
        EXPECT_EQ(m_Texts.title, u"old title");
        ASSERT_EQ(faults.Reports().size(), 1u);
        EXPECT_EQ(faults.Reports().front().fault, ReadFault::RiffChunk);
    }
}

// Same byte order as RiffChunk's length field, least significant byte first.
std::string LittleEndian(std::uint32_t value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift & 0xFF);
    return bytes;
}

// Lengths that run past the file do not cost the song: it is read from what
// the chunks hold, the fault said, and a whole SoundFont after it still found.
TEST_F(SongFileTest, RiffMidiLengthFaultsKeepTheSong)
{
    // Skipped when DefaultSoundFont() finds none, because the cases embed a real SoundFont file.
    if (DefaultSoundFont().empty()) GTEST_SKIP() << "no SoundFont is installed to embed";
    CMidi written(1, 240);
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    written.AddMsgTail(240, 0, std::vector<std::uint8_t>{0x80, 0x3C, 0x40});
    written.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    const std::string smf = WriteStandardMidi(written);
    test::WriteCutShortSoundFont(m_Folder / "cut.sf2");
    const std::string cutSoundFont = Read(m_Folder / "cut.sf2");
    const std::string whole = test::RiffMidiFile(smf, Read(DefaultSoundFont()));
    // 16 is the offset of the data chunk's length field: "RIFF", the RIFF length, "RMID" and
    // "data" take 4 bytes each.
    const std::size_t dataLength = 16;  // "RIFF" <length> "RMID" "data"
    struct Case {
        const char* name;
        std::string file;
        std::vector<ReadFault> faults;
        bool soundFontFound;
    };
    // In every case the song is read in full from the SMF chunk, whatever lengths are broken. A
    // SoundFont is reported only when a whole one is reached, and its offset then points at its
    // "RIFF".
    const Case cases[] = {
        {"the SoundFont cut short", test::RiffMidiFile(smf, cutSoundFont), {ReadFault::EmbeddedSoundFont}, false},
        {"the file cut short in its SoundFont", whole.substr(0, 100'000), {ReadFault::RiffLength, ReadFault::EmbeddedSoundFont}, false},
        {"a RIFF length of 2 GB", whole.substr(0, 4) + LittleEndian(0x8000'0000) + whole.substr(8), {ReadFault::RiffLength}, true},
        {"a data chunk 100,000 bytes too long",
         whole.substr(0, dataLength) + LittleEndian(static_cast<std::uint32_t>(smf.size() + 100'000)) + whole.substr(dataLength + 4),
         {ReadFault::RiffLength},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Write("faulty.rmi", c.file);
        CollectingDiagnostics faults;
        SongExtras extras;
        // A new song, collector and extras for each case, so faults and ranges cannot carry over
        // from one case to the next.
        CMidi song;
        ASSERT_EQ(OpenSongFile(path, song, m_Texts, faults, extras), SongKind::RiffMidi);
        EXPECT_EQ(WriteStandardMidi(song), smf);
        std::vector<ReadFault> said;
        for (const Diagnostic& report : faults.Reports()) said.push_back(report.fault);
        EXPECT_EQ(said, c.faults);
        EXPECT_EQ(extras.embeddedSoundFont.has_value(), c.soundFontFound);
        if (extras.embeddedSoundFont) {
            EXPECT_EQ(Read(path).substr(extras.embeddedSoundFont->offset, 4), "RIFF");
        }
    }
}

// INFO's name is the title where the song has none; its texts are decoded as IENC says, the song's as MENC says.
TEST_F(SongFileTest, RiffMidiInfoNamesTheSongAndDecodesItsTexts)
{
    CMidi untitled(1, 240);
    untitled.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    CMidi titled(1, 240);
    // Half-width "ﾃｩ" in CP932, which reads as UTF-8 "é" unless MENC says otherwise.
    titled.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x03, 0x02, 0xC3, 0xA9});
    titled.AddMsgTail(0, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    // "Дra" and "Фа" in Windows-1251; guessed, the first would be Windows-1252's "Ära".
    const std::string info = RiffChunk("LIST", "INFO" + RiffChunk("INAM", "\xC4ra"s) + RiffChunk("IART", "\xD4\xE0"s) +
                                                   RiffChunk("ICOP", "(c) 2001") + RiffChunk("ICMT", "note") +
                                                   RiffChunk("IENC", "windows-1251") + RiffChunk("MENC", "Shift_JIS") +
                                                   RiffChunk("DBNK", "\0\0"s));
    SongExtras extras;
    EXPECT_EQ(OpenSongFile(Write("a.rmi", RiffMidiFile(WriteStandardMidi(untitled), info)), m_Song, m_Texts, m_Faults, extras),
              SongKind::RiffMidi);
    EXPECT_EQ(m_Texts.title, u"Дra");
    EXPECT_EQ(m_Texts.copyright, u"(c) 2001");
    EXPECT_EQ(extras.riffTexts.artist, u"Фа");
    EXPECT_EQ(extras.riffTexts.comment, u"note");
    EXPECT_EQ(extras.embeddedBankOffset, 0);
    EXPECT_TRUE(m_Faults.Empty());

    EXPECT_EQ(OpenSongFile(Write("b.rmi", RiffMidiFile(WriteStandardMidi(titled), info)), m_Song, m_Texts, m_Faults, extras),
              SongKind::RiffMidi);
    // The song's own title wins over INAM, which stays in riffTexts.name.
    EXPECT_EQ(m_Texts.title, u"ﾃｩ");
    EXPECT_EQ(extras.riffTexts.name, u"Дra");
}

TEST_F(SongFileTest, UnreadableFileThrows)
{
    // Both a missing path and a folder path throw FileError instead of returning Neither.
    EXPECT_THROW(OpenSongFile(m_Folder / "missing.pmr", m_Song, m_Texts, m_Faults), FileError);
    EXPECT_THROW(OpenSongFile(m_Folder, m_Song, m_Texts, m_Faults), FileError);
}

TEST_F(SongFileTest, SaveWritesTheSmfAndReplacesAnOldFile)
{
    CMidi song(1, 96);
    song.AddMsgTail(0, 0, std::vector<std::uint8_t>{0x90, 0x3C, 0x64});
    // The old file is longer than the new one; equal contents prove it was replaced, not
    // overwritten in place.
    const auto path = Write("out.mid", "old contents that are longer than the new file will be, by a good deal");
    SaveStandardMidiFile(song, path);
    EXPECT_EQ(Read(path), WriteStandardMidi(song));
    // Exactly one entry is left in the folder, so no temporary file remains beside out.mid.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(SongFileTest, FailedSaveLeavesNoFile)
{
    // A missing parent folder throws FileError.
    EXPECT_THROW(SaveStandardMidiFile(CMidi(1, 480), m_Folder / "no such folder" / "out.mid"), FileError);
    // A folder in the way cannot be replaced; nothing is left beside it.
    std::filesystem::create_directory(m_Folder / "taken.mid");
    Write("taken.mid/keep", "kept");
    EXPECT_THROW(SaveStandardMidiFile(CMidi(1, 480), m_Folder / "taken.mid"), FileError);
    EXPECT_EQ(Read(m_Folder / "taken.mid" / "keep"), "kept");
    // The count of 1 is taken.mid alone: the failed save leaves no file beside it and keeps the
    // folder's contents.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Folder), std::filesystem::directory_iterator()), 1);
}

}  // namespace
}  // namespace tamsel
