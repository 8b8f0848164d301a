/*
 * Checks that per-file text encoding choices, kept in UserSettings under the single key kKey,
 * survive a save and load, treat two paths to one file as a single entry, and drop a choice of
 * Automatic. It also checks that stored lines it cannot read are skipped and that at most
 * kMaxFiles of the latest choices are kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "settings/text_encoding_choices.h"
#include "settings/user_settings.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

TEST(TextEncodingChoicesTest, KeepsAChoicePerFileAcrossASaveAndForgetsAutomatic)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    UserSettings settings = UserSettings::Load(file);
    TextEncodingChoices::Choose(settings, "/songs/a.mid", TextEncoding::Latin1);
    TextEncodingChoices::Choose(settings, "/songs/b.mid", TextEncoding::Big5);
    // The later choice replaces the earlier one, so a.mid reads back as EucKr below.
    TextEncodingChoices::Choose(settings, "/songs/sub/../a.mid", TextEncoding::EucKr);  // the same file
    TextEncodingChoices::Choose(settings, "/songs/odd\tname.mid", TextEncoding::Utf8);
    // A newline in the path does not come back after the load and reads as Automatic, while the
    // tab in the path above does come back.
    TextEncodingChoices::Choose(settings, "/songs/line\nbreak.mid", TextEncoding::Utf8);
    settings.Save();

    UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/a.mid"), TextEncoding::EucKr);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/b.mid"), TextEncoding::Big5);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/odd\tname.mid"), TextEncoding::Utf8);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/line\nbreak.mid"), TextEncoding::Automatic);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/c.mid"), TextEncoding::Automatic);

    // Choosing Automatic removes only b's choice; a's stays.
    TextEncodingChoices::Choose(loaded, "/songs/b.mid", TextEncoding::Automatic);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/b.mid"), TextEncoding::Automatic);
    EXPECT_EQ(TextEncodingChoices::For(loaded, "/songs/a.mid"), TextEncoding::EucKr);
}

TEST(TextEncodingChoicesTest, KeepsOnlyTheLatestChoicesAndSkipsLinesItCannotRead)
{
    test::TempFolder folder;
    UserSettings settings = UserSettings::Load(folder / "settings.conf");
    // The stored value is read as lines of encoding, tab, path. An unknown encoding, a line with
    // no tab and an empty path are skipped, and latin-1 reads as Latin1.
    settings.Set(TextEncodingChoices::kKey, "klingon\t/x.mid\nnot a line\nbig5\t\nlatin-1\t/songs/kept.mid");
    EXPECT_EQ(TextEncodingChoices::For(settings, "/songs/kept.mid"), TextEncoding::Latin1);
    // kMaxFiles newer choices push out kept.mid, while 0.mid, the oldest of them, stays, so
    // exactly kMaxFiles are kept.
    for (std::size_t i = 0; i < TextEncodingChoices::kMaxFiles; ++i) {
        TextEncodingChoices::Choose(settings, "/songs/" + std::to_string(i) + ".mid", TextEncoding::Gbk);
    }
    EXPECT_EQ(TextEncodingChoices::For(settings, "/songs/kept.mid"), TextEncoding::Automatic);
    EXPECT_EQ(TextEncodingChoices::For(settings, "/songs/0.mid"), TextEncoding::Gbk);
    EXPECT_LE(settings.Get(TextEncodingChoices::kKey)->size(), TextEncodingChoices::kMaxFiles * 40);
}

}  // namespace
}  // namespace tamsel
