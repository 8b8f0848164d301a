#include <gtest/gtest.h>

#include <string>

#include "text/song_text.h"

namespace tamsel {
namespace {

using namespace std::string_literals;

struct SmfTextCase {
    const char* name;
    std::string bytes;
    std::u16string shown;
};

void PrintTo(const SmfTextCase& c, std::ostream* out) { *out << c.name; }

class SmfTextTest : public ::testing::TestWithParam<SmfTextCase> {};

TEST_P(SmfTextTest, ShowsTheTextInItsEncoding) { EXPECT_EQ(DecodeSmfText(GetParam().bytes), GetParam().shown); }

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
        SmfTextCase{"Windows1252UndefinedByte", "a\x81", u"a\u0081"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamsel
