/*
 * Decides which SoundFont a song plays on the built-in synthesizer. Apply runs after a song is
 * opened and after the setting is toggled. It has the shared SongSoundFont take the song's own
 * SoundFont, warns when a copy fails or the SoundFont is unusable, and reattaches the engine's
 * port only when the built-in synthesizer is in use and a song SoundFont comes or goes.
 */
#include "app/logic/song_soundfont_commands.h"

#include <optional>

#include "app/logic/file_error_text.h"
#include "app/logic/ui_texts.h"
#include "app/logic/user_dialogs.h"
#include "output/fluid_synth_setup.h"
#include "playback/playback_engine.h"
#include "settings/settings_store.h"
#include "text/unicode.h"

namespace tamsel::app {

namespace {

bool OnBuiltInSynth(const PlaybackEngine& engine)
{
    const auto ports = engine.PortDescriptions();
    const int index = engine.PortIndex();
    // A negative or out-of-range port index gives false.
    return index >= 0 && static_cast<std::size_t>(index) < ports.size() && ports[static_cast<std::size_t>(index)] == kBuiltInSynthText;
}

}  // namespace

void SongSoundFontCommands::SongOpened(const std::filesystem::path& song, const SongExtras& extras)
{
    m_Song = song;
    m_Extras = extras;
    Apply();
}

bool SongSoundFontCommands::WouldChange(const std::filesystem::path& song, const SongExtras& extras) const
{
    return m_Own.WouldChange(song, extras, Enabled());
}

void SongSoundFontCommands::OnToggle()
{
    UserSettings settings = m_Settings.Current();
    // The setting is stored as "0" or "1", and toggling writes the opposite of the current value.
    settings.Set(UserSettings::kSongsOwnSoundFont, UserSettings::SongsOwnSoundFont(settings) ? "0" : "1");
    m_Settings.Save(settings);
    // Playback is stopped before the new setting is applied; with no song open, only the setting
    // changes.
    m_Engine.OnStop();
    if (!m_Song.empty()) Apply();
}

bool SongSoundFontCommands::Enabled() const
{
    return UserSettings::SongsOwnSoundFont(m_Settings.Current());
}

void SongSoundFontCommands::Apply()
{
    // Recorded before Take, so that going from the song's SoundFont back to none still counts as a
    // change below.
    const bool hadOne = !m_Own.Path().empty();
    std::optional<FileError> copyFailed;
    bool changed = m_Own.Take(m_Song, m_Extras, Enabled(), copyFailed);
    if (copyFailed) {
        const std::string shownPath = Utf16ToUtf8(Utf8ToUtf16(copyFailed->Path().native()));
        m_Dialogs.ShowWarning(FileErrorText(copyFailed->Operation(), shownPath, copyFailed->ErrorNumber()));
    }
    if (!m_Own.Path().empty()) {
        try {
            // A SoundFont that cannot be used throws SynthSetupError, which leads to the warning
            // and the fallback below.
            CheckSoundFont(m_Own.Path());
        } catch (const SynthSetupError&) {
            m_Dialogs.ShowWarning(kSongsOwnSoundFontFailedText);
            // Forgotten, so that the chosen one plays and the title does not name it.
            m_Own.Take(m_Song, m_Extras, false, copyFailed);
        }
    }
    // From the chosen SoundFont to the chosen one is no change.
    if (changed && (hadOne || !m_Own.Path().empty()) && OnBuiltInSynth(m_Engine)) m_Engine.ReattachPort();
    m_Own.Loaded();
}

std::u16string SongSoundFontCommands::WindowTitle() const
{
    std::u16string title = Utf8ToUtf16(kApplicationName);
    // The title names a SoundFont only when the song's own one is held and the built-in
    // synthesizer is the port in use.
    if (m_Own.Path().empty() || !OnBuiltInSynth(m_Engine)) return title;
    // An embedded SoundFont has no file name of its own, so a fixed text is shown in its place.
    const std::u16string name =
        m_Own.Embedded() ? Utf8ToUtf16(kEmbeddedSoundFontNameText) : Utf8ToUtf16(m_Own.Path().filename().native());
    return title + u" - " + name;
}

}  // namespace tamsel::app
