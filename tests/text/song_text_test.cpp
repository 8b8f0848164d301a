/*
 * Checks DecodeSmfText and the text encoding keys. The first suite passes only bytes, so the
 * decoder picks the encoding, and covers plain ASCII, a stop at the first NUL, and byte strings
 * that more than one encoding could read. The second suite names the encoding, and the last test
 * checks that every encoding's settings key maps back to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/song_text.h"

namespace tamsel {
namespace {

using namespace std::string_literals;

// One case: a name used for the test name and in failure output, the raw bytes, and the expected
// UTF-16 text.
struct SmfTextCase {
    const char* name;
    // A std::string so the bytes may hold NUL; cases with an embedded NUL use the s suffix, since
    // building from a plain char pointer would stop at that NUL.
    std::string bytes;
    std::u16string shown;
};

// Found by Google Test through argument lookup, so a failure prints the case name instead of
// dumping the bytes.
void PrintTo(const SmfTextCase& c, std::ostream* out) { *out << c.name; }

class SmfTextTest : public ::testing::TestWithParam<SmfTextCase> {};

// With no encoding argument, the decoder chooses the encoding itself.
TEST_P(SmfTextTest, ShowsTheTextInItsEncoding) { EXPECT_EQ(DecodeSmfText(GetParam().bytes), GetParam().shown); }

// The naming lambda makes each case's name part of the test name, so names must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    SongText, SmfTextTest,
    ::testing::Values(
        SmfTextCase{"Ascii", "Track 1", u"Track 1"},
        SmfTextCase{"EndsAtFirstNul", "Title\0junk"s, u"Title"},
        SmfTextCase{"Utf8Latin", "F\xC3\xBCr Elise \xC2\xA9 2020", u"Für Elise © 2020"},
        SmfTextCase{"Utf8Japanese", "\xE3\x82\xBF\xE3\x83\xA0\xE3\x82\xBB\xE3\x83\xAB", u"タムセル"},
        SmfTextCase{"Cp932Japanese", "\x83\x5E\x83\x80\x83\x5A\x83\x8B \x8B\xC8", u"タムセル 曲"},
        SmfTextCase{"Cp932HalfWidthKatakana", "\xC0\xD1\xBE\xD9", u"ﾀﾑｾﾙ"},
        // An overlong form is not UTF-8; as CP932 it is two half-width katakana.
        SmfTextCase{"OverlongUtf8IsNotUtf8", "\xC0\xAF", u"ﾀｯ"},
        SmfTextCase{"Latin1Copyright", "Copyright \xA9 1998 von Bernd Kr\xFCger", u"Copyright © 1998 von Bernd Krüger"},
        SmfTextCase{"Latin1Accents", "Caf\xE9 cr\xE8me", u"Café crème"},
        // CP932 would take F6 6D as a user-defined character.
        SmfTextCase{"Latin1InCp932UserArea", "\xC5ngstr\xF6m", u"Ångström"},
        SmfTextCase{"Windows1252Punctuation", "\x93Yesterday\x94 \x96 The Beatles \x85", u"“Yesterday” – The Beatles …"},
        SmfTextCase{"Windows1252UndefinedByte", "a\x81", u"a\u0081"},
        // Each of these also reads whole as CP932, a kanji or a half-width kana
        // standing where the accented letter is.
        SmfTextCase{"Latin1UmlautBeforeALetter", "Pr\xE4ludium", u"Präludium"},
        SmfTextCase{"Latin1UmlautInAWord", "K\xE4se und Br\xF6tchen", u"Käse und Brötchen"},
        SmfTextCase{"Latin1CapitalAccentFirst", "\xC9" "cole", u"École"},
        SmfTextCase{"Windows1252Apostrophe", "Don\x92t Stop", u"Don’t Stop"},
        SmfTextCase{"Cp932KanjiAndKana", "\x93\xFA\x96\x7B\x82\xCC\x89\xCC", u"日本の歌"},
        SmfTextCase{"Cp932KanjiBesideLatin", "MIDI\x82\xCC\x8B\xC8", u"MIDIの曲"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NamedEncodingCase {
    const char* name;
    TextEncoding encoding;
    std::string bytes;
    std::u16string shown;
};

void PrintTo(const NamedEncodingCase& c, std::ostream* out) { *out << c.name; }

class NamedEncodingTest : public ::testing::TestWithParam<NamedEncodingCase> {};

// A chosen encoding overrides the guess, and bytes it cannot read become U+FFFD.
TEST_P(NamedEncodingTest, ReadsTheBytesAsTheChosenEncoding)
{
    EXPECT_EQ(DecodeSmfText(GetParam().bytes, GetParam().encoding), GetParam().shown);
}

// Covers a named encoding overriding what a guess would read, a byte the encoding cannot read,
// several multibyte encodings, and a pair cut short by a NUL, whose expected text ends with one
// U+FFFD and nothing after it.
INSTANTIATE_TEST_SUITE_P(
    SongText, NamedEncodingTest,
    ::testing::Values(
        NamedEncodingCase{"ShiftJisOverAGuessOfLatin1", TextEncoding::ShiftJis, "Pr\xE4ludium", u"Pr舁udium"},
        NamedEncodingCase{"Latin1OverAGuessOfCp932", TextEncoding::Latin1, "\x83\x5E\x83\x80", u"ƒ^ƒ€"},
        NamedEncodingCase{"Utf8WithABadByte", TextEncoding::Utf8, "a\xFF" "b", u"a\uFFFDb"},
        NamedEncodingCase{"EucJp", TextEncoding::EucJp, "\xC6\xFC\xCB\xDC", u"日本"},
        NamedEncodingCase{"Gbk", TextEncoding::Gbk, "\xD6\xD0\xCE\xC4", u"中文"},
        NamedEncodingCase{"Big5", TextEncoding::Big5, "\xA4\xA4\xA4\xE5", u"中文"},
        NamedEncodingCase{"EucKr", TextEncoding::EucKr, "\xC7\xD1\xB1\xDB", u"한글"},
        NamedEncodingCase{"Windows1251", TextEncoding::Windows1251, "\xCF\xF0\xE8\xE2\xE5\xF2", u"Привет"},
        NamedEncodingCase{"CutShortPairAndNul", TextEncoding::Gbk, "a\xD6\0\xD0", u"a\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every value from AllTextEncodings must survive the round trip to its key and back; the key is
// streamed into the message so a failure names the encoding.
TEST(TextEncodingTest, EveryEncodingKeepsItsSettingsKey)
{
    for (const TextEncoding encoding : AllTextEncodings()) {
        EXPECT_EQ(TextEncodingFromKey(TextEncodingKey(encoding)), encoding) << TextEncodingKey(encoding);
    }
    // An unknown key gives nullopt rather than a default encoding.
    EXPECT_EQ(TextEncodingFromKey("klingon"), std::nullopt);
}

}  // namespace
}  // namespace tamsel
