/*
 * Drives TamselCommands through a fixed series of song openings and toggles of the
 * song's-own-SoundFont setting. After each step it checks whether the built-in synthesizer
 * reloaded, which window title the song SoundFonts report, and how many warnings have piled up.
 * The synthesizer is a recording fake, so a reload shows as a CreatePort call in its log.
 */
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/logic/tamsel_commands.h"
#include "app/logic/ui_texts.h"
#include "command_fixture.h"
#include "output/fluid_synth_setup.h"
#include "settings/settings_store.h"
#include "song_files.h"
#include "songfile/song_soundfont.h"

namespace tamsel::app::test {
namespace {

namespace fs = std::filesystem;

struct NoView final : SongView {
    void ShowSongTexts(const std::u16string&, const std::u16string&, const std::u16string&) override {}
};

// The window's one port is the built-in synthesizer; each CreatePort is a load of its SoundFont.
TEST(SongSoundFontCommandsTest, LoadsASongsOwnSoundFontOnlyWhenItChanges)
{
    TempFolder folder;
    RecordingSynthesizer synth;
    synth.ports = {{kBuiltInSynthText, "fluidsynth"}};
    ScriptedDialogs dialogs;
    DialogMessageSink messages{dialogs};
    NoView view;
    PlaybackEngine engine{synth, messages};
    SettingsStore settings(folder / "settings.conf");
    SongSoundFont own;
    TamselCommands commands(engine, dialogs, view, folder.Path(), &settings, &own);
    commands.StartUp();
    // Every song is the same empty SMF; only the files beside them differ: a.sf2 and b.sf3 copy
    // the default SoundFont, broken.sf2 is plain text, and plain.mid has nothing beside it.
    for (const char* song : {"a.mid", "b.mid", "plain.mid", "broken.mid"}) WriteBytes(folder / song, SmfFile("", ""));
    fs::copy_file(DefaultSoundFont(), folder / "a.sf2");
    fs::copy_file(DefaultSoundFont(), folder / "b.sf3");
    WriteBytes(folder / "broken.sf2", "not a SoundFont");

    struct Step {
        const char* what;
        std::function<void()> act;
        bool reloaded;
        std::u16string title;
        // A running total, because dialogs.warnings is never cleared between steps.
        std::size_t warnings;
    };
    // The inner lambda keeps song by value and commands and folder by reference, so each step
    // opens its own file only when it runs.
    const auto open = [&](const char* song) { return [&commands, &folder, song] { commands.OpenFile(folder / song); }; };
    const Step steps[] = {
        {"a song with one beside it", open("a.mid"), true, u"Tamsel - a.sf2", 0},
        {"the same song again", open("a.mid"), false, u"Tamsel - a.sf2", 0},
        {"another song with its own", open("b.mid"), true, u"Tamsel - b.sf3", 0},
        {"a song with none", open("plain.mid"), true, u"Tamsel", 0},
        {"one beside it that is no SoundFont", open("broken.mid"), false, u"Tamsel", 1},
        {"back to a song with one", open("a.mid"), true, u"Tamsel - a.sf2", 1},
        {"the setting turned off", [&] { commands.OnSongsOwnSoundFont(); }, true, u"Tamsel", 1},
        {"a song with one while it is off", open("b.mid"), false, u"Tamsel", 1},
        {"the setting turned on again", [&] { commands.OnSongsOwnSoundFont(); }, true, u"Tamsel - b.sf3", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Clearing first makes reloaded depend on this step's calls alone.
        synth.ClearCalls();
        step.act();
        const bool reloaded = std::ranges::any_of(synth.Calls(), [](const std::string& call) { return call.starts_with("CreatePort"); });
        EXPECT_EQ(reloaded, step.reloaded);
        EXPECT_EQ(commands.SongSoundFonts().WindowTitle(), step.title);
        EXPECT_EQ(dialogs.warnings.size(), step.warnings);
    }
    // The only warning, from the step that met broken.sf2.
    EXPECT_EQ(dialogs.warnings.front(), kSongsOwnSoundFontFailedText);
    EXPECT_TRUE(commands.SongSoundFonts().Enabled());
    // After the last step the setting is on, so this toggle turns it off, and the file on disk
    // must show it.
    commands.OnSongsOwnSoundFont();
    EXPECT_FALSE(UserSettings::SongsOwnSoundFont(UserSettings::Load(folder / "settings.conf")));
}

}  // namespace
}  // namespace tamsel::app::test
