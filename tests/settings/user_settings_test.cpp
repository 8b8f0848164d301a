#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "io/file.h"
#include "settings/user_settings.h"
#include "support/temp_folder.h"

namespace tamsel {
namespace {

TEST(UserSettingsTest, ValuesSurviveSaveAndLoadWithAwkwardBytes)
{
    test::TempFolder folder;
    const auto file = folder / "new-folder/settings.conf";
    UserSettings settings = UserSettings::Load(file);
    EXPECT_FALSE(settings.Get(UserSettings::kSoundFont));
    const std::string awkward = "/songs/a=b\\c\nd\r\xff\xfe.sf2";
    settings.Set(UserSettings::kSoundFont, awkward);
    settings.Set(UserSettings::kSongViewGeometry, "");
    settings.Save();

    const UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(loaded.Get(UserSettings::kSoundFont), awkward);
    EXPECT_EQ(loaded.Get(UserSettings::kSongViewGeometry), "");
    UserSettings changed = loaded;
    changed.Remove(UserSettings::kSoundFont);
    changed.Save();
    EXPECT_FALSE(UserSettings::Load(file).Get(UserSettings::kSoundFont));
}

TEST(UserSettingsTest, DamagedLinesAreSkippedAndTheRestRead)
{
    test::TempFolder folder;
    const auto file = folder / "settings.conf";
    std::ofstream(file) << "# comment\nno equals sign\nbad key!=1\nsoundfont=/a.sf2\nsongview.geometry=bad\\q\n";
    const UserSettings loaded = UserSettings::Load(file);
    EXPECT_EQ(loaded.Get(UserSettings::kSoundFont), "/a.sf2");
    EXPECT_FALSE(loaded.Get(UserSettings::kSongViewGeometry));
    EXPECT_FALSE(loaded.Get("bad key!"));
}

TEST(UserSettingsTest, SaveIntoAnUnwritableFolderThrowsFileError)
{
    UserSettings settings = UserSettings::Load("/proc/tamsel/settings.conf");
    settings.Set(UserSettings::kSoundFont, "x");
    EXPECT_THROW(settings.Save(), FileError);
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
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
