/*
 * Checks ReadRiffMidi, which finds the Standard MIDI File and any SoundFont inside an RMID RIFF
 * file. It reports them as offset and length ranges, with a fault, warnings, and flags for a
 * broken SoundFont and left-out DLS data. Chunk, Form and List build RIFF bytes with lengths and
 * pad bytes worked out, so each RmiCase lists only the layout and what it expects. The Reads test
 * compares every field, and a second test covers the INFO texts and the DBNK bank offset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/hex_bytes.h"
#include "songfile/riff_midi.h"

namespace tamsel {
namespace {

using namespace std::literals;
using test::Hex;
using Bytes = std::vector<std::uint8_t>;

// A one-track SMF of 34 bytes: one note.
const Bytes kSmf = Hex("4D 54 68 64 00 00 00 06 00 00 00 01 00 60"
                       "4D 54 72 6B 00 00 00 0C 00 90 3C 64 60 80 3C 40 00 FF 2F 00");

// "id" <length> body [pad]: the lengths worked out, so that the tables show what matters.
Bytes Chunk(std::string_view id, const Bytes& body, bool pad = true)
{
    // The 32-bit length is pushed low byte first, since RIFF is little-endian, and counts only the
    // body, not the pad. For example, a 35-byte body gives length 35 and 44 bytes in all.
    Bytes chunk(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 0; shift < 32; shift += 8) chunk.push_back(static_cast<std::uint8_t>(size >> shift));
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (pad && body.size() % 2 == 1) chunk.push_back(0);
    return chunk;
}

// The form type opens the body, so the outer length counts its 4 bytes plus every chunk; padLast
// decides only the outer chunk's pad.
Bytes Form(std::string_view id, std::string_view form, std::initializer_list<Bytes> chunks, bool padLast = true)
{
    Bytes body(form.begin(), form.end());
    for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    return Chunk(id, body, padLast);
}

// With no body, List("INFO") is 12 bytes: the id, a length of 4, and the type.
Bytes List(std::string_view type, const Bytes& body = {}) { return Form("LIST", type, {body}); }

// The three lists of a SoundFont, with nothing in them.
const Bytes kSoundFont = Form("RIFF", "sfbk", {List("INFO"), List("sdta"), List("pdta")});

// Drops bytes from the end but leaves every length field as written, so the headers claim more
// than the file holds.
Bytes Cut(Bytes bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

// Appends raw bytes with no header of their own.
Bytes Plus(Bytes bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// smf and soundFont are offset and length ranges. soundFont covers the whole sfbk RIFF chunk, its
// 8-byte header included, while smf covers only the data chunk's body.
struct RmiCase {
    const char* name;
    Bytes file;
    std::optional<ByteRange> smf;  // none when a fault is expected
    std::optional<ByteRange> soundFont;
    bool soundFontBroken;
    bool dlsLeftOut;
    std::optional<RiffMidiFault> fault;
    std::vector<RiffMidiWarning> warnings;  // lengths cut to what the file holds
};

// googletest prints a parameter through PrintTo, so a failing case shows its name rather than its
// bytes.
void PrintTo(const RmiCase& c, std::ostream* out) { *out << c.name; }

class RiffMidiTest : public ::testing::TestWithParam<RmiCase> {};

// The fault and warnings are compared in every case; the ranges and flags only where a song is
// expected.
TEST_P(RiffMidiTest, Reads)
{
    const RmiCase& c = GetParam();
    const RiffMidiRead read = ReadRiffMidi(c.file);
    EXPECT_EQ(read.fault, c.fault);
    EXPECT_EQ(read.warnings, c.warnings);
    if (!c.smf) {
        EXPECT_FALSE(read.contents) << "a fault gives nothing else";
        return;
    }
    ASSERT_TRUE(read.contents);
    EXPECT_EQ(read.contents->smf, *c.smf);
    EXPECT_EQ(read.contents->soundFont, c.soundFont);
    EXPECT_EQ(read.contents->soundFontBroken, c.soundFontBroken);
    EXPECT_EQ(read.contents->dlsLeftOut, c.dlsLeftOut);
}

// The INAM chunk is 10 bytes, and with the LIST header and type the list is 22.
const Bytes kInfo = List("INFO", Chunk("INAM", Hex("41 00")));  // 22 bytes
const Bytes kOdd = Plus(kSmf, Hex("00"));                       // 35 bytes: padded to 36

constexpr auto kFormLength = RiffMidiFault::FormLength;
constexpr auto kDataLength = RiffMidiFault::DataLength;
constexpr auto kChunkPastEnd = RiffMidiFault::ChunkPastEnd;

// The RIFF header and form type take 12 bytes, so the first chunk's body starts at 20, and a data
// chunk holding kSmf ends at 54. kSoundFont is three 12-byte lists plus its type and header, 48
// bytes in all. It starts at 54, at 76 after kInfo, or at 56 after the padded kOdd. Placed first,
// it puts the song's body at 12 + 48 + 8. A 10-byte DLS chunk puts the body at 30, and an empty
// data chunk at 28. Each warning gives the offset of the chunk it names: 0 for the form, 12 for
// data, 54 for the cut header.
INSTANTIATE_TEST_SUITE_P(
    RiffMidi, RiffMidiTest,
    ::testing::Values(
        RmiCase{"SongAlone", Form("RIFF", "RMID", {Chunk("data", kSmf)}), ByteRange{20, 34}, {}, false, false, {}, {}},
        RmiCase{"SongAndSoundFont",
                Form("RIFF", "RMID", {Chunk("data", kSmf), kInfo, kSoundFont}),
                ByteRange{20, 34},
                ByteRange{20 + 34 + 22, 48},
                false,
                false,
                {},
                {}},
        RmiCase{"OddChunkIsPadded",
                Form("RIFF", "RMID", {Chunk("data", kOdd), kSoundFont}),
                ByteRange{20, 35},
                ByteRange{20 + 36, 48},
                false,
                false,
                {},
                {}},
        RmiCase{"LastPadLeftOut", Form("RIFF", "RMID", {Chunk("data", kOdd, false)}, false), ByteRange{20, 35}, {}, false, false, {}, {}},
        RmiCase{"SoundFontBeforeSong",
                Form("RIFF", "RMID", {kSoundFont, Chunk("data", kSmf)}),
                ByteRange{12 + 48 + 8, 34},
                ByteRange{12, 48},
                false,
                false,
                {},
                {}},
        RmiCase{"DlsInRiff",
                Form("RIFF", "RMID", {Chunk("data", kSmf), Form("RIFF", "DLS ", {List("lins")})}),
                ByteRange{20, 34},
                {},
                false,
                true,
                {},
                {}},
        RmiCase{"DlsChunk", Form("RIFF", "RMID", {Chunk("DLS ", Hex("00 00")), Chunk("data", kSmf)}), ByteRange{30, 34}, {}, false, true, {}, {}},
        RmiCase{"SoundFontWithoutPresets",
                Form("RIFF", "RMID", {Chunk("data", kSmf), Form("RIFF", "sfbk", {List("INFO"), List("sdta")})}),
                ByteRange{20, 34},
                {},
                true,
                false,
                {},
                {}},
        // The sample list claims 255 bytes inside a SoundFont chunk of 40.
        RmiCase{"SoundFontListPastItsEnd",
                Form("RIFF", "RMID", {Chunk("data", kSmf), Form("RIFF", "sfbk", {List("INFO"), Hex("4C 49 53 54 FF 00 00 00 73 64 74 61"), List("pdta")})}),
                ByteRange{20, 34},
                {},
                true,
                false,
                {},
                {}},
        // A SoundFont cut short with the file, the RIFF length still that of the whole.
        RmiCase{"SoundFontCutShort",
                Cut(Form("RIFF", "RMID", {Chunk("data", kSmf), kSoundFont}), 20 + 34 + 30),
                ByteRange{20, 34},
                {},
                true,
                false,
                {},
                {{kFormLength, 0}}},
        // Streaming writers leave the RIFF length at 0 or -1.
        RmiCase{"FormLengthTooLarge",
                Plus(Hex("52 49 46 46 00 00 00 80 52 4D 49 44"), Plus(Chunk("data", kSmf), kSoundFont)),
                ByteRange{20, 34},
                ByteRange{20 + 34, 48},
                false,
                false,
                {},
                {{kFormLength, 0}}},
        RmiCase{"FormLengthZero",
                Plus(Hex("52 49 46 46 00 00 00 00 52 4D 49 44"), Chunk("data", kSmf)),
                ByteRange{20, 34},
                {},
                false,
                false,
                {},
                {{kFormLength, 0}}},
        // The data chunk claims 0x80 bytes: the song is measured by its own chunks, and what follows is found.
        RmiCase{"DataChunkPastTheForm",
                Form("RIFF", "RMID", {Plus(Hex("64 61 74 61 80 00 00 00"), kSmf), kSoundFont}),
                ByteRange{20, 34},
                ByteRange{20 + 34, 48},
                false,
                false,
                {},
                {{kDataLength, 12}}},
        // The data chunk claims 42 bytes and ends inside the SoundFont's chunk: where that starts, the song's own chunks tell.
        RmiCase{"DataChunkLongerThanItsSong",
                Form("RIFF", "RMID", {Plus(Hex("64 61 74 61 2A 00 00 00"), kSmf), kSoundFont}),
                ByteRange{20, 34},
                ByteRange{20 + 34, 48},
                false,
                false,
                {},
                {{kDataLength, 12}}},
        // The song itself cut short: what there is of it.
        RmiCase{"Truncated", Cut(Form("RIFF", "RMID", {Chunk("data", kSmf)}), 40), ByteRange{20, 20}, {}, false, false, {},
                {{kFormLength, 0}, {kDataLength, 12}}},
        RmiCase{"HeaderCutOff",
                Form("RIFF", "RMID", {Chunk("data", kSmf), Hex("4C 49 53")}),
                ByteRange{20, 34},
                {},
                false,
                false,
                {},
                {{kChunkPastEnd, 54}}},
        RmiCase{"Wave", Form("RIFF", "WAVE", {Chunk("data", kSmf)}), {}, {}, false, false, RiffMidiFault::NotRiffMidi, {}},
        RmiCase{"TooShort", Hex("52 49 46 46 04 00 00 00 52 4D 49"), {}, {}, false, false, RiffMidiFault::NotRiffMidi, {}},
        RmiCase{"HugeLength", Hex("52 49 46 46 FF FF FF FF 52 4D 49 44 64 61 74 61"), {}, {}, false, false, RiffMidiFault::LengthPastEnd, {}},
        RmiCase{"OnlyAChunkPastTheEnd",
                Form("RIFF", "RMID", {Hex("4C 49 53 54 FF 00 00 00")}),
                {},
                {},
                false,
                false,
                RiffMidiFault::LengthPastEnd,
                {}},
        RmiCase{"NoData", Form("RIFF", "RMID", {kInfo}), {}, {}, false, false, RiffMidiFault::NoDataChunk, {}},
        RmiCase{"EmptyData", Form("RIFF", "RMID", {Chunk("data", {}), kInfo}), {}, {}, false, false, RiffMidiFault::NoDataChunk, {}},
        RmiCase{"EmptyDataBeforeTheSong", Form("RIFF", "RMID", {Chunk("data", {}), Chunk("data", kSmf)}), ByteRange{28, 34}, {}, false, false, {}, {}},
        RmiCase{"Empty", Form("RIFF", "RMID", {}), {}, {}, false, false, RiffMidiFault::NoDataChunk, {}}));

// Keeps every byte of the view, so the sv literals below keep their NULs.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The INFO list's texts up to their NUL, and DBNK where it says an offset the format knows.
TEST(RiffMidiInfoTest, TextsAndBankOffsetAreReadBack)
{
    // INAM and ICOP end in one and two NULs, which the expected texts drop. ICMT's 9 bytes get a
    // pad byte from Chunk, and DBNK holds 5, low byte first.
    const Bytes info = List("INFO", Plus(Plus(Plus(Chunk("INAM", Text("Song\0"sv)), Chunk("IART", Text("Artist"))),
                                              Plus(Chunk("ICOP", Text("(c) 1999\0\0"sv)), Chunk("ICMT", Text("A comment")))),
                                         Plus(Plus(Chunk("IENC", Text("shift_jis")), Chunk("MENC", Text("utf-8"))),
                                              Chunk("DBNK", Hex("05 00")))));
    const RiffMidiRead read = ReadRiffMidi(Form("RIFF", "RMID", {Chunk("data", kSmf), info}));
    ASSERT_TRUE(read.contents);
    EXPECT_EQ(read.contents->info, (RiffMidiInfo{"Song", "Artist", "(c) 1999", "A comment", "shift_jis", "utf-8"}));
    EXPECT_EQ(read.contents->bankOffset, 5);

    // DBNK is read as a two-byte little-endian value: 0 and 127 are taken, while 128, 257, a
    // one-byte chunk and no chunk at all give kDefaultEmbeddedBankOffset.
    const std::pair<Bytes, int> offsets[] = {
        {Hex(""), kDefaultEmbeddedBankOffset},  // no DBNK
        {Chunk("DBNK", Hex("00 00")), 0},
        {Chunk("DBNK", Hex("7F 00")), 127},
        {Chunk("DBNK", Hex("80 00")), kDefaultEmbeddedBankOffset},
        {Chunk("DBNK", Hex("01 01")), kDefaultEmbeddedBankOffset},
        {Chunk("DBNK", Hex("02")), kDefaultEmbeddedBankOffset},
    };
    for (const auto& [chunk, offset] : offsets) {
        // Unlike the first read above, each file here also holds a SoundFont.
        const RiffMidiRead withOffset = ReadRiffMidi(Form("RIFF", "RMID", {Chunk("data", kSmf), List("INFO", chunk), kSoundFont}));
        ASSERT_TRUE(withOffset.contents);
        EXPECT_EQ(withOffset.contents->bankOffset, offset) << ::testing::PrintToString(chunk);
    }
}

}  // namespace
}  // namespace tamsel
