/*
 * Tests UserSettings, a file of key=value lines that is loaded from a path, changed with Set and
 * Remove, and written by Save. Escaped values round-trip any byte with no raw NUL on disk, and
 * lines it cannot read are skipped on load but kept in place on save. A save merges with what
 * another holder saved since its load, and a failed write throws FileError. SettingsStore, whose
 * Current follows the file as it now is, and DefaultPath under XDG_CONFIG_HOME are covered too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "io/file.h"
#include "settings/settings_store.h"
#include "settings/user_settings.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

std::string FileText(const std::filesystem::path& file)
{
    // Binary mode keeps the bytes as they are on disk, so the checks below compare exact bytes,
    // NULs and line endings included.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UserSettingsTest, ValuesSurviveSaveAndLoadWithAwkwardBytes)
{
    test::TempFolder folder;
    // The folder does not exist yet: Load of a missing file gives empty settings, and Save has to
    // create the folder.
    const auto file = folder / "new-folder/settings.conf";
    UserSettings settings = UserSettings::Load(file);
    EXPECT_FALSE(settings.Get(UserSettings::kSoundFont));
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL. The value holds =, backslashes, CR, LF, bytes above
    // 0x7F, and a real NUL next to a literal backslash-zero, which the escaping must keep apart.
    const std::string awkward = "/songs/a=b\\c\nd\r\xff\xfe\0\\0.sf2"s;
    settings.Set(UserSettings::kSoundFont, awkward);
    // An empty value reads back as empty, not as absent.
    settings.Set(UserSettings::kSongViewGeometry, "");
    settings.Save();
    EXPECT_EQ(FileText(file).find('\0'), std::string::npos) << "a NUL cuts the file short for many tools";

    const UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(loaded.Get(UserSettings::kSoundFont), awkward);
    EXPECT_EQ(loaded.Get(UserSettings::kSongViewGeometry), "");
    // A copy is changed and saved on its own; after Remove and a save, the key is gone from the
    // file.
    UserSettings changed = loaded;
    changed.Remove(UserSettings::kSoundFont);
    changed.Save();
    EXPECT_FALSE(UserSettings::Load(file).Get(UserSettings::kSoundFont));
}

TEST(UserSettingsTest, DamagedLinesAreSkippedAndTheRestRead)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    // The comment, the line with no '=', the key with a space and '!', and the value with the
    // unknown backslash-q escape are all skipped, while soundfont is still read.
    std::ofstream(file) << "# comment\nno equals sign\nbad key!=1\nsoundfont=/a.sf2\nsongview.geometry=bad\\q\n";
    const UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(loaded.Get(UserSettings::kSoundFont), "/a.sf2");
    EXPECT_FALSE(loaded.Get(UserSettings::kSongViewGeometry));
    EXPECT_FALSE(loaded.Get("bad key!"));
}

TEST(UserSettingsTest, SaveIntoAnUnwritableFolderThrowsFileError)
{
    // Load of a path it cannot read still gives settings; only Save, which cannot create a folder
    // under /proc, throws.
    UserSettings settings = UserSettings::Load("/proc/tamsel/settings.conf");
    settings.Set(UserSettings::kSoundFont, "x");
    EXPECT_THROW(settings.Save(), FileError);
}

// A file an older version wrote with raw NULs: a save writes none back, and
// the values read as before.
TEST(UserSettingsTest, ASaveWritesBackNoRawNulOfTheLinesItKeeps)
{
    using namespace std::string_literals;
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    // The s suffix keeps the raw NULs: one is in a comment line and one in the value of a key
    // UserSettings does not name.
    std::ofstream(file, std::ios::binary) << "# a\0b\nfuture.key=x\0y\nsoundfont=/a.sf2\n"s;
    EXPECT_EQ(UserSettings::Load(file).Get("future.key"), "x\0y"s);
    UserSettings settings = UserSettings::Load(file);
    settings.Set(UserSettings::kExportBits, "24");
    settings.Save();
    // Each raw NUL comes back as backslash-zero, in the comment too, and the newly set key is
    // appended last.
    EXPECT_EQ(FileText(file), "# a\\0b\nfuture.key=x\\0y\nsoundfont=/a.sf2\nexport.bits=24\n");
    EXPECT_EQ(UserSettings::Load(file).Get("future.key"), "x\0y"s);
}

// Two windows hold the file at once: neither undoes what the other saved.
TEST(UserSettingsTest, TwoHoldersOfOneFileKeepEachOthersChanges)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    std::ofstream(file) << "soundfont=/old.sf2\nexport.bits=16\nsongview.geometry=abc\n";
    // Both load before either saves, yet b's save keeps a's new sample rate and the untouched bits
    // while applying its own Set and Remove.
    UserSettings a = UserSettings::Load(file);
    UserSettings b = UserSettings::Load(file);
    a.Set(UserSettings::kExportSampleRate, "48000");
    b.Set(UserSettings::kSoundFont, "/new.sf2");
    b.Remove(UserSettings::kSongViewGeometry);
    a.Save();
    b.Save();
    const UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(loaded.Get(UserSettings::kExportSampleRate), "48000");
    EXPECT_EQ(loaded.Get(UserSettings::kSoundFont), "/new.sf2");
    EXPECT_EQ(loaded.Get(UserSettings::kExportBits), "16");
    EXPECT_FALSE(loaded.Get(UserSettings::kSongViewGeometry));
    // After its save, each holds what the file holds.
    EXPECT_EQ(b.Get(UserSettings::kExportSampleRate), "48000");
}

TEST(UserSettingsTest, ASaveChangesOnlyItsKeysLinesAndKeepsEveryOtherLine)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    // The file holds one key twice, a line without '=', a key with invalid characters and an
    // indented comment; only the export.rate lines may change.
    const std::string before = "# my settings\n"
                               "\n"
                               "future.key=kept\n"
                               "export.rate=44100\n"
                               "not a setting\n"
                               "bad key!=1\n"
                               "  # indented remark\n"
                               "export.rate=22050\n"
                               "export.bits=24\n";
    std::ofstream(file) << before;
    UserSettings settings = UserSettings::Load(file);
    settings.Set(UserSettings::kExportSampleRate, "48000");
    settings.Set(UserSettings::kSoundFont, "/a.sf2");
    settings.Save();
    // The key's first line takes the value and a second one goes; a new key comes last.
    EXPECT_EQ(FileText(file), "# my settings\n"
                              "\n"
                              "future.key=kept\n"
                              "export.rate=48000\n"
                              "not a setting\n"
                              "bad key!=1\n"
                              "  # indented remark\n"
                              "export.bits=24\n"
                              "soundfont=/a.sf2\n");
    EXPECT_EQ(UserSettings::Load(file).Get("future.key"), "kept");
}

TEST(UserSettingsTest, AStoreSeesWhatOthersSaveAndItsOwnSaves)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    // Current reads the file again on each call: another holder's save shows without any reload,
    // and once the file is removed the settings are empty.
    SettingsStore store(file);
    EXPECT_FALSE(store.Current().Get(UserSettings::kSoundFont));

    UserSettings other = UserSettings::Load(file);
    other.Set(UserSettings::kSoundFont, "/other.sf2");
    other.Save();
    EXPECT_EQ(store.Current().Get(UserSettings::kSoundFont), "/other.sf2");

    UserSettings mine = store.Current();
    mine.Set(UserSettings::kExportBits, "24");
    store.Save(mine);
    EXPECT_EQ(store.Current().Get(UserSettings::kExportBits), "24");
    EXPECT_EQ(store.Current().Get(UserSettings::kSoundFont), "/other.sf2");

    std::filesystem::remove(file);
    EXPECT_FALSE(store.Current().Get(UserSettings::kSoundFont));
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is kept first so the destructor can put it back, or unset the variable when
    // there was none. Only the name pointer is kept, so the name must outlive this object, as the
    // string literals here do.
    ScopedEnv(const char* name, const char* value) : m_Name(name)
    {
        if (const char* old = std::getenv(name)) m_Old = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        if (m_Old) setenv(m_Name, m_Old->c_str(), 1);
        else unsetenv(m_Name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

TEST(UserSettingsTest, DefaultPathFollowsXdgConfigHome)
{
    // HOME is set so that the fallback path is known.
    ScopedEnv home("HOME", "/home/u");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(UserSettings::DefaultPath(), "/cfg/tamsel/settings.conf");
    }
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");  // ignored, as the XDG rules say
    EXPECT_EQ(UserSettings::DefaultPath(), "/home/u/.config/tamsel/settings.conf");
}

}  // namespace
}  // namespace tamsel
