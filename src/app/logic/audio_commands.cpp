/*
 * Carries out the audio-export and SoundFont commands between the user's dialogs and the settings
 * store. An export asks for a file, then for options seeded from the last export, saves them, and
 * builds a SongExport that loads the SoundFonts. It then checks disk room and runs the render on a
 * worker thread behind a progress box. Notes the render sends are buffered and shown after each
 * stage on the calling thread. Choosing a SoundFont test-loads it fully before its path is stored;
 * the default comes back by removing the stored path.
 */
#include "app/logic/audio_commands.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/logic/file_error_text.h"
#include "app/logic/ui_texts.h"
#include "io/file.h"
#include "output/fluid_synth_setup.h"
#include "playback/timed_song.h"
#include "render/audio_file.h"
#include "render/song_export.h"
#include "render/song_render.h"
#include "settings/settings_store.h"
#include "settings/user_settings.h"
#include "text/unicode.h"

namespace tamsel::app {

namespace {

// The user's words for why the SoundFont cannot be used.
std::string SoundFontProblem(const SynthSetupError& error)
{
    // Any other kind means a SoundFont was found but failed to load, so its path is shown below
    // the message.
    if (error.Which() == SynthSetupError::Kind::NoSoundFontInstalled) return std::string(kNoSoundFontText);
    return std::string(kSoundFontLoadFailedText) + "\n" + error.SoundFont().string();
}

// The options of the last export, or the defaults where the settings hold
// none or a value no export takes.
AudioFileOptions SavedAudioFileOptions(const UserSettings& settings)
{
    AudioFileOptions options;
    // Only the exact text "48000" or "24" changes a default; any other stored text, or none, keeps
    // the default sample rate and bits.
    if (settings.Get(UserSettings::kExportSampleRate) == "48000") options.sampleRate = 48000;
    if (settings.Get(UserSettings::kExportBits) == "24") options.bits = 24;
    options.asWritten = settings.Get(UserSettings::kExportAsWritten) == "1";
    // Reads a stored integer within [low, high]: a missing key, text std::stoi rejects (not a
    // number or beyond int), or a value outside the range gives `fallback`. For example, stored
    // loops "0" with range 1 to 99 keeps the default.
    const auto number = [&](std::string_view key, int low, int high, int fallback) {
        const auto text = settings.Get(key);
        if (!text) return fallback;
        try {
            const int value = std::stoi(*text);
            return value >= low && value <= high ? value : fallback;
        } catch (const std::exception&) {
            return fallback;
        }
    };
    options.loops = number(UserSettings::kExportLoops, 1, 99, options.loops);
    options.fadeSeconds = number(UserSettings::kExportFadeSeconds, 0, 60, options.fadeSeconds);
    return options;
}

// Keeping them is a convenience: a settings file that cannot be written
// does not stop the export.
void SaveAudioFileOptions(SettingsStore& store, const AudioFileOptions& options)
{
    // Starts from the current settings so every key other than the five export ones is kept as it
    // is.
    UserSettings settings = store.Current();
    settings.Set(UserSettings::kExportSampleRate, std::to_string(options.sampleRate));
    settings.Set(UserSettings::kExportBits, std::to_string(options.bits));
    settings.Set(UserSettings::kExportAsWritten, options.asWritten ? "1" : "0");
    settings.Set(UserSettings::kExportLoops, std::to_string(options.loops));
    settings.Set(UserSettings::kExportFadeSeconds, std::to_string(options.fadeSeconds));
    // Only FileError is swallowed; any other exception from Save still reaches the caller.
    try {
        store.Save(settings);
    } catch (const FileError&) {
    }
}

// "1:02:03" from an hour on, "2:03" below.
std::string LengthText(std::int64_t frames, int sampleRate)
{
    // Rounds up so a part second still counts: 44101 frames at 44100 Hz give 2 seconds, shown
    // "0:02"; 3725 seconds give "1:02:05". The hours are not padded.
    const std::int64_t seconds = (frames + sampleRate - 1) / sampleRate;
    const auto twoDigits = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (seconds >= 3600) return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
    return std::to_string(seconds / 60) + ":" + twoDigits(seconds % 60);
}

// "635.1 MB", in powers of 1000 as disk tools show them.
std::string SizeText(std::uint64_t bytes)
{
    constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) return std::to_string(bytes) + " B";
    // Example: 635,100,000 bytes become 635100 kB, then one division gives 635.1 MB. The loop
    // stops at the last unit, EB.
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    while (value >= 1000 && unit + 1 < std::size(kUnits)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace

FileChooserRequest AudioFileChooserRequest(const std::filesystem::path& song)
{
    // WAV is listed first and is the default suffix, matching the WAV fallback in ExportAudio.
    return {.filters = {"WAV (*.wav)", "FLAC (*.flac)", "Ogg Vorbis (*.ogg)"},
            .defaultSuffix = "wav",
            .initialName = song.empty() ? std::string("NoTitle") : song.stem().string(),
            .confirmOverwrite = true,
            .initialFolder = song.empty() ? std::filesystem::path() : song.parent_path()};
}

FileChooserRequest SoundFontChooserRequest()
{
    return {.filters = {"SoundFont (*.sf2 *.sf3)", "All Files (*)"},
            .defaultSuffix = {},
            .initialName = {},
            .confirmOverwrite = false};
}

std::filesystem::path ChosenSoundFont(SettingsStore& settings)
{
    // A missing key gives an empty path, which callers take as the system's default SoundFont.
    return settings.Current().Get(UserSettings::kSoundFont).value_or(std::string());
}

std::string HeardSettingsText(const TransportSettings& heard)
{
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.2f", heard.speed);
    std::string muted;
    // Channels are listed 1-based and comma-separated: bits 0 and 9 set give "1, 10".
    for (std::size_t channel = 0; channel < heard.muted.size(); ++channel)
        if (heard.muted.test(channel)) muted += (muted.empty() ? "" : ", ") + std::to_string(channel + 1);
    // A positive transpose gets an explicit "+", a negative one its "-" from std::to_string, and
    // zero shows bare.
    return std::string(kHeardSpeedText) + speed + std::string(kHeardSpeedUnitText) + "\n" + std::string(kHeardTransposeText) +
           (heard.transpose > 0 ? "+" : "") + std::to_string(heard.transpose) + "\n" + std::string(kHeardVolumeText) +
           std::to_string(heard.volumePercent) + " %\n" + std::string(kHeardMutedText) + (muted.empty() ? std::string(kHeardNoneText) : muted);
}

void ExportAudio(const TimedSong& timed, const std::filesystem::path& songPath, const SongExtras& extras, const TransportSettings& heard,
                 UserDialogs& dialogs, SettingsStore& store, const std::optional<LoopRange>& songLoop)
{
    // Cancelling the chooser ends the command with nothing saved.
    const auto path = dialogs.ChooseFileToSave(AudioFileChooserRequest(songPath));
    if (!path) return;
    // A name whose extension AudioFormatOf does not recognise is written as 16-bit WAV.
    const AudioFormat format = AudioFormatOf(*path).value_or(AudioFormat::Wav16);
    const UserSettings userSettings = store.Current();
    // HasBitDepth decides whether the bits row is offered; the saved bits are passed either way.
    const auto options = dialogs.ChooseAudioFileOptions(SavedAudioFileOptions(userSettings), HasBitDepth(format), HeardSettingsText(heard),
                                                        songLoop.has_value());
    if (!options) return;
    // Saved before anything is rendered, so the choices are kept even when the render later fails
    // or is cancelled.
    SaveAudioFileOptions(store, *options);
    ExportTarget target{.file = *path, .format = WithBits(format, options->bits), .sampleRate = options->sampleRate};
    // Only a song with its own loop gets passes and a fade; otherwise the loop and fade options
    // are saved but not used.
    if (songLoop)
        target.loop = RenderLoop{.range = *songLoop, .passes = options->loops,
                                 .fade = std::chrono::duration<double>(options->fadeSeconds)};
    // Told while the render runs on its worker thread, shown once it is over.
    std::vector<ExportNote> notes;
    // std::exchange empties `notes` before any warning shows, so each note appears once although
    // this runs after setup and again after the render.
    const auto showNotes = [&] {
        for (const ExportNote& note : std::exchange(notes, {})) {
            if (note.kind == ExportNote::Kind::OwnSoundFontNotCopied) {
                // The round trip through UTF-16 turns bytes of the path that are not UTF-8 into
                // replacement characters so the path can be shown.
                const std::string shownPath = Utf16ToUtf8(Utf8ToUtf16(note.copyError->Path().native()));
                dialogs.ShowWarning(FileErrorText(note.copyError->Operation(), shownPath, note.copyError->ErrorNumber()));
            } else if (note.kind == ExportNote::Kind::OwnSoundFontFails) {
                dialogs.ShowWarning(kSongsOwnSoundFontFailedExportText);
            }
        }
    };
    // Optional so the export can be built inside the try and still be used after it.
    std::optional<SongExport> song;
    try {
        // The window's chosen SoundFont must load: the user chose it in this window.
        song.emplace(timed, options->asWritten ? TransportSettings{} : heard, target,
                     ExportSoundFonts{.chosen = userSettings.Get(UserSettings::kSoundFont).value_or(std::string()),
                                      .chosenMustLoad = true,
                                      .songsOwn = UserSettings::SongsOwnSoundFont(userSettings) && !songPath.empty(),
                                      .songFile = songPath,
                                      .extras = extras},
                     [&](const ExportNote& note) { notes.push_back(note); });
    } catch (const SynthSetupError& error) {
        dialogs.ShowWarning(SoundFontProblem(error));
        return;
    }
    showNotes();
    // A shortfall stops the command before the render starts, showing both sizes in powers of
    // 1000.
    if (const auto shortfall = song->CheckRoom()) {
        dialogs.ShowWarning(std::string(kNoRoomForAudioText) + "\n" + std::string(kNeededSpaceText) + SizeText(shortfall->needed) +
                            " / " + std::string(kFreeSpaceText) + SizeText(shortfall->available));
        return;
    }
    // The length shown is the song's frames at the chosen rate, rounded up to whole seconds by
    // LengthText.
    const std::string text = std::string(kExportingText) + "\n" + std::string(kExportLengthText) +
                             LengthText(song->SongFrames(), target.sampleRate) + std::string(kExportTailText);
    try {
        // The stop token lets the progress box's Cancel end the render; `report` moves its bar.
        dialogs.RunWithProgress(text, [&](std::stop_token stop, const std::function<void(double)>& report) {
            song->Run([&](const RenderProgress& progress) {
                // Progress is reported only when an expected length is known, which avoids
                // dividing by zero, and is capped at 1 when the render runs past the estimate.
                if (progress.expected.count() > 0) report(std::min(1.0, progress.rendered / progress.expected));
            }, stop);
        });
    } catch (const SynthSetupError& error) {
        // Notes the render sent before failing are shown ahead of the SoundFont message.
        showNotes();
        dialogs.ShowWarning(SoundFontProblem(error));
        return;
    }
    showNotes();
}

bool ChooseSoundFont(UserDialogs& dialogs, SettingsStore& store)
{
    const auto path = dialogs.ChooseFileToOpen(SoundFontChooserRequest());
    if (!path) return false;
    try {
        // A whole load, not only a look at the header: a SoundFont that
        // fails later would leave the user with no sound at all.
        CheckSoundFont(*path);
        // Built and dropped at once: only whether it throws matters, and 44100 is just a rate to
        // load with.
        FluidSynth trial(44100, *path);
    } catch (const SynthSetupError& error) {
        dialogs.ShowWarning(SoundFontProblem(error));
        return false;
    }
    UserSettings settings = store.Current();
    // Choosing the path already stored reports no change and does not save.
    if (settings.Get(UserSettings::kSoundFont) == path->string()) return false;
    settings.Set(UserSettings::kSoundFont, path->string());
    store.Save(settings);
    return true;
}

bool UseDefaultSoundFont(UserDialogs& dialogs, SettingsStore& store)
{
    // The warning is shown, but the stored choice is still removed below.
    if (DefaultSoundFont().empty()) dialogs.ShowWarning(kNoSoundFontText);
    UserSettings settings = store.Current();
    // Nothing stored means the default is already in use: no save, and false.
    if (!settings.Get(UserSettings::kSoundFont)) return false;
    settings.Remove(UserSettings::kSoundFont);
    store.Save(settings);
    return true;
}

}  // namespace tamsel::app
