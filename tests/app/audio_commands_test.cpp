#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/logic/audio_commands.h"
#include "app/logic/tamsel_commands.h"
#include "app/logic/ui_texts.h"
#include "command_fixture.h"
#include "model/smf_codec.h"
#include "output/fluid_synth_setup.h"
#include "settings/settings_store.h"
#include "settings/user_settings.h"
#include "song_files.h"
#include "support/cut_soundfont.h"

namespace tamsel::app::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class NullView final : public SongView {
public:
    void ShowSongTexts(const std::u16string&, const std::u16string&, const std::u16string&) override {}
};

// Cancels the render after its first progress report.
class CancellingDialogs final : public ScriptedDialogs {
public:
    bool RunWithProgress(std::string_view, const ProgressWork& work) override
    {
        std::stop_source stop;
        work(stop.get_token(), [&](double) { stop.request_stop(); });
        return false;
    }
};

// Runs `meanwhile` while the export's options are asked for: what another
// window does while this one's dialog is open.
class MeanwhileDialogs final : public ScriptedDialogs {
public:
    std::function<void()> meanwhile;
    std::optional<AudioFileOptions> ChooseAudioFileOptions(const AudioFileOptions& offered, bool bitsApply,
                                                           std::string_view heard, bool songLoops) override
    {
        if (meanwhile) meanwhile();
        return ScriptedDialogs::ChooseAudioFileOptions(offered, bitsApply, heard, songLoops);
    }
};

// The commands with the user's settings file in a folder of the test's own.
template <typename Dialogs>
class AudioCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_CONFIG_HOME");
        if (previous) m_PreviousConfig = previous;
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        commands = std::make_unique<TamselCommands>(engine, dialogs, view, folder.Path());
        commands->StartUp();
    }
    void TearDown() override
    {
        commands.reset();
        if (m_PreviousConfig)
            setenv("XDG_CONFIG_HOME", m_PreviousConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
        return names;
    }
    [[nodiscard]] std::optional<std::string> SavedSoundFont() const
    {
        return UserSettings::Load().Get(UserSettings::kSoundFont);
    }
    [[nodiscard]] long PortsCreated() const
    {
        return std::count_if(synth.Calls().begin(), synth.Calls().end(),
                             [](const std::string& call) { return call.starts_with("CreatePort("); });
    }

    TempFolder folder;
    TempFolder config;
    RecordingSynthesizer synth = ThreePortSynthesizer();
    Dialogs dialogs;
    DialogMessageSink messages{dialogs};
    NullView view;
    PlaybackEngine engine{synth, messages};
    std::unique_ptr<TamselCommands> commands;

private:
    std::optional<std::string> m_PreviousConfig;
};

// Exports through the chooser and the options dialog, answered with `target` and `options`.
class ExportTest : public AudioCommandsTest<ScriptedDialogs> {
protected:
    void ExportTo(const std::filesystem::path& target, const AudioFileOptions& options = {})
    {
        dialogs.saveAnswers.push_back(target);
        dialogs.audioOptionAnswers.push_back(options);
        commands->OnExportAudio();
    }
};
using CancelTest = AudioCommandsTest<CancellingDialogs>;
using SoundFontTest = AudioCommandsTest<ScriptedDialogs>;
using TwoWindowsTest = AudioCommandsTest<MeanwhileDialogs>;

TEST_F(ExportTest, WritesTheChosenFormatAndOffersTheThree)
{
    ExportTo(folder / "song.flac", {.sampleRate = 48000, .bits = 24});
    ASSERT_THAT(dialogs.saveRequests, testing::SizeIs(1));
    EXPECT_THAT(dialogs.saveRequests[0].filters, ElementsAre("WAV (*.wav)", "FLAC (*.flac)", "Ogg Vorbis (*.ogg)"));
    EXPECT_EQ(dialogs.saveRequests[0].defaultSuffix, "wav");
    EXPECT_TRUE(dialogs.saveRequests[0].confirmOverwrite);
    // FLAC has a choice of bits, as WAV has.
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(1));
    EXPECT_EQ(dialogs.audioOptionRequests[0].offered, AudioFileOptions{});
    EXPECT_TRUE(dialogs.audioOptionRequests[0].bitsApply);
    EXPECT_THAT(dialogs.errors, IsEmpty());
    const std::string flac = ReadBytes(folder / "song.flac");
    ASSERT_GE(flac.size(), 22u);
    EXPECT_EQ(flac.substr(0, 4), "fLaC");
    // The stream information's sample rate: 20 bits from its tenth byte on;
    // then three bits of channels and five of bits a sample, less one.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(flac[i])); };
    EXPECT_EQ((byte(18) << 12) | (byte(19) << 4) | (byte(20) >> 4), 48000u);
    EXPECT_EQ(((byte(20) & 1u) << 4 | byte(21) >> 4) + 1, 24u);
    EXPECT_THAT(Files(), ElementsAre("song.flac"));

    // Ogg Vorbis has none.
    ExportTo(folder / "song.ogg");
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(2));
    EXPECT_FALSE(dialogs.audioOptionRequests[1].bitsApply);
}

// Seconds of audio in a 16-bit stereo WAV file at 44.1 kHz written by the export.
double WavSeconds(const std::filesystem::path& path)
{
    const std::string wav = ReadBytes(path);
    const auto at = wav.find("data");
    if (at == std::string::npos || at + 8 > wav.size()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(wav[i])); };
    const std::uint32_t bytes = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    return bytes / 4.0 / 44100.0;
}

// A song that marks its own loop (controller 111 at 2 s of 4, on a note) is offered the
// loops and the fade, and renders through its loop as often as asked, then
// fades out; the numbers are remembered. A song without loop points is not asked.
TEST_F(ExportTest, ASongWithLoopPointsRendersItsLoopAsOftenAsAskedAndFadesOut)
{
    CMidi looped(1, 1000);  // a tick a millisecond
    looped.InsertMsg(0, 0, std::vector<std::uint8_t>{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});
    looped.InsertMsg(0, 0, std::vector<std::uint8_t>{0x90, 60, 100});
    looped.InsertMsg(2000, 0, std::vector<std::uint8_t>{0xB0, 111, 0});
    looped.InsertMsg(2000, 0, std::vector<std::uint8_t>{0x90, 64, 100});
    looped.InsertMsg(3900, 0, std::vector<std::uint8_t>{0x80, 60, 0});
    looped.InsertMsg(3900, 0, std::vector<std::uint8_t>{0x80, 64, 0});
    looped.InsertMsg(4000, 0, std::vector<std::uint8_t>{0xFF, 0x2F, 0x00});
    WriteBytes(folder / "game.mid", WriteStandardMidi(looped));
    commands->OpenFile(folder / "game.mid");
    ExportTo(folder / "game.wav", {.loops = 3, .fadeSeconds = 1});
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(1));
    EXPECT_TRUE(dialogs.audioOptionRequests[0].songLoops);
    EXPECT_THAT(dialogs.errors, IsEmpty());
    // 2 s before the loop, three passes of 2 s, a fade of 1 s.
    EXPECT_NEAR(WavSeconds(folder / "game.wav"), 9.0, 0.1);

    WriteBytes(folder / "plain.mid", SmfFile("", "", 1920));
    commands->OpenFile(folder / "plain.mid");
    ExportTo(folder / "plain.wav");
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(2));
    EXPECT_FALSE(dialogs.audioOptionRequests[1].songLoops);
    EXPECT_EQ(dialogs.audioOptionRequests[1].offered.loops, 3) << "the numbers of the last export come back";
    EXPECT_EQ(dialogs.audioOptionRequests[1].offered.fadeSeconds, 1);
    // Ten seconds and the note's release, without loops or a fade.
    EXPECT_GE(WavSeconds(folder / "plain.wav"), 10.0);
    EXPECT_LT(WavSeconds(folder / "plain.wav"), 10.0 + 5.0);
}

TEST_F(ExportTest, TheChooserStartsInTheSongsFolderWithItsNameAndTheBoxShowsTheLength)
{
    // Before any song: the chooser's last folder and the placeholder name.
    commands->OnExportAudio();
    ASSERT_THAT(dialogs.saveRequests, testing::SizeIs(1));
    EXPECT_EQ(dialogs.saveRequests[0].initialName, "NoTitle");
    EXPECT_EQ(dialogs.saveRequests[0].initialFolder, std::filesystem::path());

    TempFolder songs;
    // Ten seconds: 1920 ticks at 192 a second.
    WriteBytes(songs / "tune.mid", SmfFile("", "", 1920));
    commands->OpenFile(songs / "tune.mid");
    ExportTo(folder / "tune.wav");
    ASSERT_THAT(dialogs.saveRequests, testing::SizeIs(2));
    EXPECT_EQ(dialogs.saveRequests[1].initialName, "tune");
    EXPECT_EQ(dialogs.saveRequests[1].initialFolder, songs.Path());
    ASSERT_THAT(dialogs.progressTexts, testing::SizeIs(1));
    EXPECT_THAT(dialogs.progressTexts[0], HasSubstr(std::string(kExportLengthText) + "0:10"));
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_THAT(Files(), ElementsAre("tune.wav"));
}

// The slowest tempo and the longest delta at one tick a quarter: 142 years.
TEST_F(ExportTest, AudioTheDiskCannotHoldIsRefusedBeforeItStarts)
{
    WriteBytes(folder / "ages.mid", std::string("MThd\0\0\0\6\0\0\0\1\0\1MTrk\0\0\0\x12"
                                                "\0\xFF\x51\3\xFF\xFF\xFF\0\x90\x3C\x40\xFF\xFF\xFF\x7F\xFF\x2F\0",
                                                40));
    commands->OpenFile(folder / "ages.mid");
    ExportTo(folder / "ages.wav");
    ASSERT_THAT(dialogs.warnings, testing::SizeIs(1));
    EXPECT_THAT(dialogs.warnings[0], HasSubstr(kNoRoomForAudioText));
    EXPECT_THAT(dialogs.warnings[0], HasSubstr(std::string(kNeededSpaceText) + "794.4 TB"));
    EXPECT_THAT(dialogs.progressTexts, IsEmpty());
    EXPECT_THAT(Files(), ElementsAre("ages.mid"));
}

// The sample rate and bits of a WAV file, from its format chunk.
AudioFileOptions WavOptions(const std::string& wav)
{
    const std::size_t format = wav.find("fmt ");
    if (format == std::string::npos || wav.size() < format + 24) return {.sampleRate = 0, .bits = 0};
    const auto number = [&](std::size_t at, int bytes) {
        int value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value * 256 + static_cast<unsigned char>(wav[at + static_cast<std::size_t>(i)]);
        return value;
    };
    return {.sampleRate = number(format + 12, 4), .bits = number(format + 22, 2)};
}

TEST_F(ExportTest, TheChosenRateAndBitsAreWrittenAndOfferedNextTime)
{
    ExportTo(folder / "song.wav", {.sampleRate = 48000, .bits = 24});
    EXPECT_THAT(dialogs.errors, IsEmpty());
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(1));
    EXPECT_TRUE(dialogs.audioOptionRequests[0].bitsApply);
    EXPECT_EQ(WavOptions(ReadBytes(folder / "song.wav")), (AudioFileOptions{.sampleRate = 48000, .bits = 24}));

    // Cancel in the options writes nothing and keeps the file there.
    const std::string written = ReadBytes(folder / "song.wav");
    dialogs.saveAnswers.push_back(folder / "song.wav");
    commands->OnExportAudio();
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(2));
    EXPECT_EQ(dialogs.audioOptionRequests[1].offered, (AudioFileOptions{.sampleRate = 48000, .bits = 24}));
    EXPECT_EQ(ReadBytes(folder / "song.wav"), written);
    EXPECT_THAT(Files(), ElementsAre("song.wav"));
}

// The loudest 16-bit sample of a WAV file.
int WavPeak(const std::string& wav)
{
    const std::size_t data = wav.find("data");
    int peak = 0;
    for (std::size_t i = data + 8; data != std::string::npos && i + 1 < wav.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<std::int16_t>(static_cast<unsigned char>(wav[i]) |
                                                                 static_cast<unsigned char>(wav[i + 1]) << 8)));
    return peak;
}

TEST_F(ExportTest, RendersWhatIsHeardUnlessAskedForTheSongAsWritten)
{
    // Ten seconds of one note on channel 1.
    WriteBytes(folder / "tune.mid", SmfFile("", "", 1920));
    commands->OpenFile(folder / "tune.mid");
    TransportSettings heard{.speed = 2, .transpose = 3, .volumePercent = 80};
    heard.muted.set(0);
    engine.SetTransport(heard);

    ExportTo(folder / "heard.wav");
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(1));
    EXPECT_EQ(dialogs.audioOptionRequests[0].heard, "速度: 2.00 倍\n移調: +3\n音量: 80 %\n鳴らさないチャンネル: 1");
    EXPECT_FALSE(dialogs.audioOptionRequests[0].offered.asWritten);
    // Twice as fast, and channel 1 left out: the note is not heard.
    ASSERT_THAT(dialogs.progressTexts, testing::SizeIs(1));
    EXPECT_THAT(dialogs.progressTexts[0], HasSubstr(std::string(kExportLengthText) + "0:05"));
    EXPECT_LT(WavPeak(ReadBytes(folder / "heard.wav")), 100);

    ExportTo(folder / "written.wav", {.asWritten = true});
    EXPECT_THAT(dialogs.progressTexts.back(), HasSubstr(std::string(kExportLengthText) + "0:10"));
    EXPECT_GT(WavPeak(ReadBytes(folder / "written.wav")), 400);

    // The choice is remembered, in this window and in the settings file.
    dialogs.saveAnswers.push_back(folder / "again.wav");
    commands->OnExportAudio();
    ASSERT_THAT(dialogs.audioOptionRequests, testing::SizeIs(3));
    EXPECT_TRUE(dialogs.audioOptionRequests[2].offered.asWritten);
    EXPECT_EQ(UserSettings::Load().Get(UserSettings::kExportAsWritten), "1");
    EXPECT_THAT(dialogs.errors, IsEmpty());
}

// The songs' own SoundFonts here are silent: an export tells by its sound
// which SoundFont played, as the song's own plays it in the window. One inside
// an .rmi file lies over the chosen one, its banks moved up as its DBNK says.
TEST_F(ExportTest, PlaysTheSongOnTheSoundFontItBrings)
{
    const std::string silent = tamsel::test::SilentSoundFont();
    const std::string tune = SmfFile("", "", 480);
    WriteBytes(folder / "beside.mid", tune);
    WriteBytes(folder / "beside.sf2", silent);
    WriteBytes(folder / "inside.rmi", tamsel::test::RiffMidiFile(tune, silent, tamsel::test::RiffChunk("DBNK", std::string(2, '\0'))));
    WriteBytes(folder / "above.rmi", tamsel::test::RiffMidiFile(tune, silent));
    WriteBytes(folder / "broken.mid", tune);
    tamsel::test::WriteCutShortSoundFont(folder / "broken.sf2");
    TempFolder runtime;
    const char* previousRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> keptRuntime = previousRuntime ? std::optional<std::string>(previousRuntime) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    struct Case {
        const char* name;
        const char* song;
        bool settingOff;
        bool heard;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"beside the song", "beside.mid", false, false, {}},
        {"inside the song", "inside.rmi", false, false, {}},
        {"inside, a bank up: bank 0 is the chosen one's", "above.rmi", false, true, {}},
        // Its header looks right; the synthesizer finds it broken only as it loads it.
        {"one that does not load", "broken.mid", false, true, {std::string(kSongsOwnSoundFontFailedExportText)}},
        {"the setting off", "inside.rmi", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.settingOff) {
            UserSettings settings = UserSettings::Load();
            settings.Set(UserSettings::kSongsOwnSoundFont, "0");
            settings.Save();
        }
        commands->OpenFile(folder / c.song);
        dialogs.warnings.clear();
        ExportTo(folder / "out.wav", {.asWritten = true});
        EXPECT_THAT(dialogs.errors, IsEmpty());
        EXPECT_EQ(dialogs.warnings, c.warnings);
        EXPECT_EQ(WavPeak(ReadBytes(folder / "out.wav")) > 100, c.heard);
    }
    commands.reset();
    // The copy of an embedded SoundFont is gone with the export.
    EXPECT_TRUE(std::filesystem::is_empty(runtime.Path()));
    if (keptRuntime)
        setenv("XDG_RUNTIME_DIR", keptRuntime->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(ExportTest, AnUnwritableTargetIsAnErrorAndLeavesNothing)
{
    ExportTo(folder / "missing" / "song.wav");
    ASSERT_THAT(dialogs.errors, testing::SizeIs(1));
    EXPECT_THAT(dialogs.errors[0], HasSubstr("song.wav"));
    EXPECT_THAT(Files(), IsEmpty());
}

TEST_F(CancelTest, CancelLeavesNoFileAndAnOldOneAsItWas)
{
    WriteBytes(folder / "song.wav", "old");
    dialogs.saveAnswers.push_back(folder / "song.wav");
    // A minute of organ: the render is stopped long before its end.
    const auto long_song = folder / "long.mid";
    std::string track("\x00\xC0\x13\x00\x90\x3C\x64\x83\xC2\x00\x80\x3C\x00\x00\xFF\x2F\x00", 17);
    std::string smf("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk", 18);
    for (int shift = 24; shift >= 0; shift -= 8) smf += static_cast<char>((track.size() >> shift) & 0xFF);
    WriteBytes(long_song, smf + track);
    commands->OpenFile(long_song);
    dialogs.audioOptionAnswers.push_back(AudioFileOptions{});
    commands->OnExportAudio();
    EXPECT_THAT(dialogs.errors, IsEmpty());
    EXPECT_EQ(ReadBytes(folder / "song.wav"), "old");
    EXPECT_THAT(Files(), testing::UnorderedElementsAre("song.wav", "long.mid"));
}

TEST_F(SoundFontTest, OneThatLoadsIsKeptAndThePortMadeAgain)
{
    const auto chosen = DefaultSoundFont();
    ASSERT_FALSE(chosen.empty());
    const long before = PortsCreated();
    dialogs.openAnswers.push_back(chosen);
    commands->OnChooseSoundFont();
    ASSERT_THAT(dialogs.openRequests, testing::SizeIs(1));
    EXPECT_THAT(dialogs.openRequests[0].filters, ElementsAre("SoundFont (*.sf2 *.sf3)", "All Files (*)"));
    EXPECT_THAT(dialogs.warnings, IsEmpty());
    EXPECT_EQ(SavedSoundFont(), chosen.string());
    SettingsStore store;
    EXPECT_EQ(ChosenSoundFont(store), chosen);
    EXPECT_EQ(PortsCreated(), before + 1);

    commands->OnDefaultSoundFont();
    EXPECT_EQ(SavedSoundFont(), std::nullopt);
    EXPECT_EQ(PortsCreated(), before + 2);
    // Already the default: nothing to do.
    commands->OnDefaultSoundFont();
    EXPECT_EQ(PortsCreated(), before + 2);
}

TEST_F(SoundFontTest, OneThatDoesNotLoadIsNamedAndThePreviousStays)
{
    UserSettings settings = UserSettings::Load();
    settings.Set(UserSettings::kSoundFont, DefaultSoundFont().string());
    settings.Save();
    const long before = PortsCreated();
    for (const std::filesystem::path& bad : {folder / "missing.sf2", folder / "text.sf2"}) {
        SCOPED_TRACE(bad);
        if (bad.filename() == "text.sf2") WriteBytes(bad, "RIFF but no SoundFont");
        dialogs.openAnswers.push_back(bad);
        commands->OnChooseSoundFont();
        ASSERT_FALSE(dialogs.warnings.empty());
        EXPECT_EQ(dialogs.warnings.back(), std::string(kSoundFontLoadFailedText) + "\n" + bad.string());
    }
    EXPECT_EQ(SavedSoundFont(), DefaultSoundFont().string());
    EXPECT_EQ(PortsCreated(), before);
    // Cancel in the chooser changes nothing either.
    commands->OnChooseSoundFont();
    EXPECT_EQ(PortsCreated(), before);
}

TEST_F(TwoWindowsTest, AnExportKeepsTheSoundFontAnotherWindowChoseMeanwhile)
{
    const auto chosen = DefaultSoundFont();
    ASSERT_FALSE(chosen.empty());
    // The other window has a store of its own on the same file.
    dialogs.meanwhile = [&] {
        ScriptedDialogs otherDialogs;
        SettingsStore otherSettings;
        otherDialogs.openAnswers.push_back(chosen);
        EXPECT_TRUE(ChooseSoundFont(otherDialogs, otherSettings));
    };
    dialogs.saveAnswers.push_back(folder / "song.wav");
    dialogs.audioOptionAnswers.push_back(AudioFileOptions{.sampleRate = 48000, .bits = 16});
    commands->OnExportAudio();
    EXPECT_THAT(dialogs.errors, IsEmpty());
    const UserSettings saved = UserSettings::Load();
    EXPECT_EQ(saved.Get(UserSettings::kSoundFont), chosen.string());
    EXPECT_EQ(saved.Get(UserSettings::kExportSampleRate), "48000");
}

}  // namespace
}  // namespace tamsel::app::test
