#include "app/logic/audio_commands.h"

#include <string>

#include "app/logic/ui_texts.h"
#include "playback/fluid_synth_setup.h"
#include "playback/timed_song.h"
#include "render/audio_file.h"
#include "render/song_render.h"
#include "settings/user_settings.h"

namespace tamsel::app {

namespace {

// The user's words for why the SoundFont cannot be used.
std::string SoundFontProblem(const SynthSetupError& error)
{
    if (error.Which() == SynthSetupError::Kind::NoSoundFontInstalled) return std::string(kNoSoundFontText);
    return std::string(kSoundFontLoadFailedText) + "\n" + error.SoundFont().string();
}

}  // namespace

FileChooserRequest AudioFileChooserRequest()
{
    return {.filters = {"WAV (*.wav)", "FLAC (*.flac)", "Ogg Vorbis (*.ogg)"},
            .defaultSuffix = "wav",
            .initialName = "NoTitle",
            .confirmOverwrite = true};
}

FileChooserRequest SoundFontChooserRequest()
{
    return {.filters = {"SoundFont (*.sf2 *.sf3)", "All Files (*)"},
            .defaultSuffix = {},
            .initialName = {},
            .confirmOverwrite = false};
}

std::filesystem::path ChosenSoundFont()
{
    return UserSettings::Load().Get(UserSettings::kSoundFont).value_or(std::string());
}

void ExportAudio(const CMidi& song, UserDialogs& dialogs)
{
    const auto path = dialogs.ChooseFileToSave(AudioFileChooserRequest());
    if (!path) return;
    RenderSettings settings;
    settings.soundFont = ChosenSoundFont();
    try {
        CheckSoundFont(settings.soundFont);
    } catch (const SynthSetupError& error) {
        dialogs.ShowWarning(SoundFontProblem(error));
        return;
    }
    const AudioFormat format = AudioFormatOf(*path).value_or(AudioFormat::Wav16);
    const TimedSong timed = TimedSong::FromSong(song);
    try {
        dialogs.RunWithProgress(kExportingText, [&](std::stop_token stop, const std::function<void(double)>& report) {
            AudioFileWriter writer(*path, format, settings.sampleRate);
            const auto outcome = RenderSong(timed, settings, writer, [&](const RenderProgress& progress) {
                if (progress.expected.count() > 0) report(std::min(1.0, progress.rendered / progress.expected));
            }, stop);
            // Without Commit the writer leaves nothing behind.
            if (outcome == RenderOutcome::Finished && !stop.stop_requested()) writer.Commit();
        });
    } catch (const SynthSetupError& error) {
        dialogs.ShowWarning(SoundFontProblem(error));
    }
}

bool ChooseSoundFont(UserDialogs& dialogs)
{
    const auto path = dialogs.ChooseFileToOpen(SoundFontChooserRequest());
    if (!path) return false;
    try {
        // A whole load, not only a look at the header: a SoundFont that
        // fails later would leave the user with no sound at all.
        CheckSoundFont(*path);
        FluidSynth trial(44100, *path);
    } catch (const SynthSetupError& error) {
        dialogs.ShowWarning(SoundFontProblem(error));
        return false;
    }
    UserSettings settings = UserSettings::Load();
    if (settings.Get(UserSettings::kSoundFont) == path->string()) return false;
    settings.Set(UserSettings::kSoundFont, path->string());
    settings.Save();
    return true;
}

bool UseDefaultSoundFont(UserDialogs& dialogs)
{
    if (DefaultSoundFont().empty()) dialogs.ShowWarning(kNoSoundFontText);
    UserSettings settings = UserSettings::Load();
    if (!settings.Get(UserSettings::kSoundFont)) return false;
    settings.Remove(UserSettings::kSoundFont);
    settings.Save();
    return true;
}

}  // namespace tamsel::app
