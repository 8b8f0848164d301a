// The window over the real synthesizer stack: a Pellomar song opened from
// the menu sounds on the built-in synthesizer, stops, and saves as an SMF.
// The sound is rendered offline, so it is measured exactly.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logic/soundfont_messages.h"
#include "app/tamsel_dlg.h"
#include "command_fixture.h"
#include "playback/system_synthesizer.h"
#include "settings/settings_store.h"
#include "song_files.h"
#include "songfile/song_soundfont.h"
#include "support/cut_soundfont.h"
#include "support/offline_audio.h"

namespace tamsel::app::test {
namespace {

using namespace std::chrono_literals;

// Looks for a menu-bar entry with exactly menuText, then an item in that menu with exactly
// itemText, and fires the first match; if several menus share the text, each is searched in turn.
// When nothing matches, ADD_FAILURE records a non-fatal failure, so the test goes on and its later
// checks show the effect.
void Trigger(const CTamselDlg& window, const char* menuText, const char* itemText)
{
    for (QAction* menu : window.MenuBar()->actions()) {
        if (menu->text() != QString::fromUtf8(menuText)) continue;
        for (QAction* item : menu->menu()->actions())
            if (item->text() == QString::fromUtf8(itemText)) return item->trigger();
    }
    ADD_FAILURE() << "no item " << itemText;
}

// Root mean square of samples[from, to), with to clamped to the buffer's size; an empty or
// inverted range gives 0. For example {0.5, -0.5} gives sqrt((0.25 + 0.25) / 2) = 0.5. A window
// past the rendered end therefore reads as silence: it passes the < 1e-4 checks and fails the >
// 1e-2 ones.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    to = std::min(to, samples.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(to - from));
}

TEST(BuiltInSynthWindow, OpensPlaysStopsAndSavesAPellomarSong)
{
    TempFolder folder;
    OfflineAudio audio;
    BuiltInSynthOptions options;
    // Pointing audioTarget at the OfflineAudio is what lets Render hand back the samples the
    // synthesizer produced.
    options.audioTarget = &audio;
    const auto synthesizer = MakeSystemSynthesizer(options);
    ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    PlaybackEngine engine(*synthesizer, messages);
    CTamselDlg window(engine, dialogs, folder.Path());
    window.show();
    ASSERT_THAT(dialogs.warnings, ::testing::IsEmpty()) << "the built-in synthesizer did not start";
    ASSERT_EQ(engine.PortIndex(), 0);

    // A flute holding middle C for five seconds, from the first step on.
    const auto song = folder / "flute.pmr";
    WriteBytes(song, "PLMR\r\nTimeBase=480\r\nTitle=Flute\r\n0=\r\n1=[%3:073]A" + std::string(40, '-') + "\r\n");
    // The open chooser takes this queued path instead of asking; the song's Title line then
    // becomes the commands' title.
    dialogs.openAnswers.push_back(song);
    Trigger(window, "ファイル(&F)", "開く(&O)");
    ASSERT_EQ(window.Commands().Title(), u"Flute");

    Trigger(window, "操作(&O)", "再生(&P)");
    ASSERT_TRUE(engine.IsPlaying());
    // Play writes the song to a playback file beside it, named from the song with _tamsel.tmp in
    // place of the extension; Stop removes it again.
    EXPECT_TRUE(std::filesystem::exists(folder / "flute_tamsel.tmp"));
    // 1.2 s of play covers the measured window, 700 ms to 50 ms before Stop, with 500 ms to spare.
    std::this_thread::sleep_for(1200ms);
    const auto stoppedAt = std::chrono::steady_clock::now();
    Trigger(window, "操作(&O)", "停止(&S)");
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(std::filesystem::exists(folder / "flute_tamsel.tmp"));
    // Audio is rendered up to 800 ms past Stop, so the window 600 to 800 ms after Stop lies inside
    // the buffer and the first 600 ms let the sound die away.
    const std::vector<float> samples = audio.Render(stoppedAt + 800ms);
    // Maps a clock time to a sample index counted from audio.Origin(), clamped to 0 for earlier
    // times; at 44100 samples a second, 0.5 s after Origin() is frame 22050.
    const auto frame = [&](std::chrono::steady_clock::time_point t) {
        return static_cast<std::size_t>(std::max(0.0, std::chrono::duration<double>(t - audio.Origin()).count()) *
                                        audio.SampleRate());
    };
    EXPECT_GT(Rms(samples, frame(stoppedAt - 700ms), frame(stoppedAt - 50ms)), 1e-2) << "no sound while playing";
    EXPECT_LT(Rms(samples, frame(stoppedAt + 600ms), frame(stoppedAt + 800ms)), 1e-4) << "sound after Stop";

    // The save chooser gets this queued path; the file is then checked for the SMF header and for
    // two event byte runs from the song.
    dialogs.saveAnswers.push_back(folder / "flute.mid");
    Trigger(window, "ファイル(&F)", "SMF形式で保存(&S)");
    const std::string saved = ReadBytes(folder / "flute.mid");
    EXPECT_TRUE(saved.starts_with("MThd"));
    EXPECT_NE(saved.find("\xC0\x49"), std::string::npos) << "the flute";
    EXPECT_NE(saved.find("\x90\x3C\x7F"), std::string::npos) << "middle C";

    window.close();
    EXPECT_EQ(engine.State(), PlaybackState::Closed);
}

// A SoundFont chosen in the settings that has since gone or been cut short:
// the window names it, and the song plays on the default SoundFont instead
// of running its clock in silence.
TEST(BuiltInSynthWindow, AChosenSoundFontThatNoLongerLoadsIsNamedAndTheDefaultOnePlays)
{
    TempFolder folder;
    ASSERT_FALSE(DefaultSoundFont().empty());
    tamsel::test::WriteCutShortSoundFont(folder / "cut.sf2");
    const auto song = folder / "flute.pmr";
    WriteBytes(song, "PLMR\r\nTimeBase=480\r\n0=\r\n1=[%3:073]A" + std::string(40, '-') + "\r\n");
    // Both failures, a file that is gone and one cut short, run the same steps with a fresh
    // settings store, synthesizer and window each round; only the folder, song and cut file are
    // shared.
    for (const std::filesystem::path& chosen : {folder / "gone.sf2", folder / "cut.sf2"}) {
        SCOPED_TRACE(chosen);
        SettingsStore settings(folder / "settings.conf");
        UserSettings choice = settings.Current();
        choice.Set(UserSettings::kSoundFont, chosen.string());
        // The bad path is saved before WindowBuiltInSynth is given the store, so that path is what
        // the synthesizer tries to load.
        settings.Save(choice);

        OfflineAudio audio;
        ScriptedDialogs dialogs;
        DialogMessageSink messages(dialogs);
        BuiltInSynthOptions options = WindowBuiltInSynth(settings, messages);
        options.audioTarget = &audio;
        const auto synthesizer = MakeSystemSynthesizer(options);
        PlaybackEngine engine(*synthesizer, messages);
        CTamselDlg window(engine, dialogs, folder.Path(), &settings);
        window.show();
        EXPECT_THAT(dialogs.warnings, ::testing::ElementsAre("サウンドフォント " + chosen.string() +
                                                             " を読み込めません。標準のサウンドフォントで再生します。"));
        ASSERT_TRUE(engine.PortActive());

        dialogs.openAnswers.push_back(song);
        Trigger(window, "ファイル(&F)", "開く(&O)");
        Trigger(window, "操作(&O)", "再生(&P)");
        ASSERT_TRUE(engine.IsPlaying());
        // One deadline serves the sleep, the render limit and the measured window, which is its
        // last 600 ms.
        const auto playedFor = std::chrono::steady_clock::now() + 1s;
        std::this_thread::sleep_until(playedFor);
        const std::vector<float> samples = audio.Render(playedFor);
        const auto frame = [&](std::chrono::steady_clock::time_point t) {
            return static_cast<std::size_t>(std::max(0.0, std::chrono::duration<double>(t - audio.Origin()).count()) *
                                            audio.SampleRate());
        };
        EXPECT_GT(Rms(samples, frame(playedFor - 600ms), frame(playedFor)), 1e-2) << "no sound";
        window.close();
        // The setting stays: the SoundFont may come back.
        EXPECT_EQ(settings.Current().Get(UserSettings::kSoundFont), chosen.string());
    }
}

// The SoundFont beside the song is silent: the sound tells which one plays.
TEST(BuiltInSynthWindow, ASongPlaysOnTheSoundFontBesideItAndTheTitleNamesIt)
{
    TempFolder folder;
    const auto song = folder / "flute.pmr";
    WriteBytes(song, "PLMR\r\nTimeBase=480\r\n0=\r\n1=[%3:073]A" + std::string(40, '-') + "\r\n");
    WriteBytes(folder / "flute.sf2", tamsel::test::SilentSoundFont());
    SettingsStore settings(folder / "settings.conf");
    OfflineAudio audio;
    ScriptedDialogs dialogs;
    DialogMessageSink messages(dialogs);
    // The same SongSoundFont object goes both to the synthesizer options and to the window.
    SongSoundFont own;
    BuiltInSynthOptions options = WindowBuiltInSynth(settings, messages, &own);
    options.audioTarget = &audio;
    const auto synthesizer = MakeSystemSynthesizer(options);
    PlaybackEngine engine(*synthesizer, messages);
    CTamselDlg window(engine, dialogs, folder.Path(), &settings, nullptr, &own);
    window.show();
    ASSERT_TRUE(engine.PortActive());

    dialogs.openAnswers.push_back(song);
    Trigger(window, "ファイル(&F)", "開く(&O)");
    EXPECT_EQ(window.windowTitle(), "Tamsel - flute.sf2");
    // Plays for one second, renders up to that moment and stops, then returns the RMS of the last
    // 600 ms; it is called once with the song's own SoundFont and once without.
    const auto level = [&] {
        Trigger(window, "操作(&O)", "再生(&P)");
        EXPECT_TRUE(engine.IsPlaying());
        const auto playedFor = std::chrono::steady_clock::now() + 1s;
        std::this_thread::sleep_until(playedFor);
        const std::vector<float> samples = audio.Render(playedFor);
        Trigger(window, "操作(&O)", "停止(&S)");
        const auto frame = [&](std::chrono::steady_clock::time_point t) {
            return static_cast<std::size_t>(std::max(0.0, std::chrono::duration<double>(t - audio.Origin()).count()) *
                                            audio.SampleRate());
        };
        // Rendering must reach within 100 frames of the deadline; otherwise Rms would get an empty
        // range and return 0, and the silence check below would pass on no data.
        EXPECT_GT(samples.size(), frame(playedFor) - 100) << "nothing rendered";
        return Rms(samples, frame(playedFor - 600ms), frame(playedFor));
    };
    EXPECT_LT(level(), 1e-4) << "not the song's own SoundFont";

    // Turning this item off drops the song's SoundFont from the title and stores 0 in the
    // settings, so the next play uses the chosen SoundFont, which sounds.
    Trigger(window, "設定(&S)", "曲と同名のサウンドフォントを使う(&M)");
    EXPECT_EQ(window.windowTitle(), "Tamsel");
    EXPECT_EQ(settings.Current().Get(UserSettings::kSongsOwnSoundFont), "0");
    EXPECT_GT(level(), 1e-2) << "not the chosen SoundFont";
    EXPECT_THAT(dialogs.warnings, ::testing::IsEmpty());
    window.close();
}

}  // namespace
}  // namespace tamsel::app::test
