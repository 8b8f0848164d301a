#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/diagnostics.h"
#include "songfile/song_soundfont.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string Slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(SongSoundFontTest, FindsTheSoundFontBesideASongByItsName)
{
    test::TempFolder folder;
    const fs::path dir = folder.Path();
    Put(dir / "a.mid", "");
    Put(dir / "a.sf2", "x");
    Put(dir / "b.mid", "");
    Put(dir / "b.sf3", "x");
    Put(dir / "c.d.mid", "");
    Put(dir / "c.d.sf2", "x");
    Put(dir / "c.sf2", "x");
    fs::create_directory(dir / "e.sf2");
    Put(dir / "e.mid", "");
    const struct {
        const char* song;
        const char* found;
    } cases[] = {{"a.mid", "a.sf2"}, {"b.mid", "b.sf3"}, {"c.d.mid", "c.d.sf2"}, {"e.mid", ""}, {"none.mid", ""}, {"a.sf2", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.song);
        const fs::path found = SoundFontBeside(dir / c.song);
        EXPECT_EQ(found, *c.found ? dir / c.found : fs::path());
    }
}

// The same SoundFont, unchanged, is never loaded twice in a row; any other is.
TEST(SongSoundFontTest, SaysWhenTheNextSongWantsAnotherSoundFont)
{
    test::TempFolder folder;
    const fs::path dir = folder.Path();
    for (const char* name : {"a.mid", "a2.mid", "b.mid", "plain.mid"}) Put(dir / name, "");
    Put(dir / "a.sf2", "first");
    fs::create_symlink(dir / "a.sf2", dir / "a2.sf2");
    Put(dir / "b.sf2", "second");
    SongSoundFont own;
    std::optional<FileError> failed;
    const auto take = [&](const char* song, bool enabled = true) { return own.Take(dir / song, {}, enabled, failed); };
    EXPECT_TRUE(take("a.mid"));
    EXPECT_EQ(own.Path(), dir / "a.sf2");
    EXPECT_FALSE(take("a.mid"));
    EXPECT_TRUE(take("b.mid"));
    EXPECT_TRUE(take("plain.mid"));
    EXPECT_EQ(own.Path(), fs::path());
    EXPECT_FALSE(take("plain.mid"));
    EXPECT_FALSE(take("b.mid", false));
    EXPECT_TRUE(take("a.mid"));
    // Rewritten in place, it is another SoundFont.
    Put(dir / "a.sf2", "changed, and longer");
    EXPECT_TRUE(take("a.mid"));
    EXPECT_TRUE(take("a.mid", false));
    EXPECT_FALSE(failed);
}

// The copy has no name in the folder even while it is read: no way of ending
// the program can leave it behind.
TEST(SongSoundFontTest, CopiesAnEmbeddedSoundFontOutPrivatelyAndDeletesItOnceLoaded)
{
    test::TempFolder folder;
    test::TempFolder runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::string soundFont = "RIFF\x04\0\0\0sfbk"s;
    Put(folder.Path() / "song.rmi", "0123456789" + soundFont + "tail");
    SongExtras extras;
    extras.embeddedSoundFont = ByteRange{10, soundFont.size()};
    extras.embeddedBankOffset = 3;
    SongSoundFont own;
    std::optional<FileError> failed;
    EXPECT_TRUE(own.Take(folder.Path() / "song.rmi", extras, true, failed));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(own.Embedded());
    EXPECT_EQ(own.BankOffset(), 3);
    EXPECT_EQ(Slurp(own.Path()), soundFont);
    EXPECT_TRUE(fs::is_empty(runtime.Path()));
    struct stat status {};
    ASSERT_EQ(::stat(own.Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    const fs::path copy = own.Path();
    own.Loaded();
    EXPECT_FALSE(fs::exists(copy));
    // Asked again (the synthesizer restarts), it is copied out again.
    const fs::path again = own.Ready();
    EXPECT_EQ(Slurp(again), soundFont);
    EXPECT_FALSE(own.Take(folder.Path() / "song.rmi", extras, true, failed));
    // A song beside it with a file of its own goes ahead of the embedded one.
    Put(folder.Path() / "song.sf2", "beside");
    EXPECT_TRUE(own.Take(folder.Path() / "song.rmi", extras, true, failed));
    EXPECT_EQ(own.Path(), folder.Path() / "song.sf2");
    EXPECT_EQ(own.BankOffset(), 0);
    EXPECT_FALSE(fs::exists(again));

    // A range the file does not hold leaves nothing behind and says why.
    fs::remove(folder.Path() / "song.sf2");
    extras.embeddedSoundFont = ByteRange{12, 1000};
    own.Take(folder.Path() / "song.rmi", extras, true, failed);
    ASSERT_TRUE(failed);
    EXPECT_EQ(own.Path(), fs::path());
    EXPECT_TRUE(fs::is_empty(runtime.Path()));
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tamsel
