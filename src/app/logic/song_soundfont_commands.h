#pragma once

#include <filesystem>
#include <string>

#include "songfile/song_file.h"
#include "songfile/song_soundfont.h"

namespace tamsel {
class PlaybackEngine;
class SettingsStore;
}  // namespace tamsel

namespace tamsel::app {

class UserDialogs;

// Plays each song on the built-in synthesizer with the SoundFont it brings
// (beside it, or inside its .rmi file) when the setting allows, reloading
// the synthesizer only when the SoundFont changes. `own` is the one the
// synthesizer asks at each activation (BuiltInSynthOptions::songSoundFont).
class SongSoundFontCommands {
public:
    SongSoundFontCommands(PlaybackEngine& engine, UserDialogs& dialogs, SettingsStore& settings, SongSoundFont& own)
        : m_Engine(engine), m_Dialogs(dialogs), m_Settings(settings), m_Own(own)
    {
    }

    // A song was opened, playback stopped: its SoundFont is made ready.
    void SongOpened(const std::filesystem::path& song, const SongExtras& extras);
    // Whether that song, opened next, would have another SoundFont loaded.
    [[nodiscard]] bool WouldChange(const std::filesystem::path& song, const SongExtras& extras) const;
    // 設定 → 曲と同名のサウンドフォントを使う: turns the setting over and applies it to the open song.
    void OnToggle();
    [[nodiscard]] bool Enabled() const;
    // What the open song's file holds besides the song (its embedded SoundFont).
    [[nodiscard]] const SongExtras& Extras() const noexcept { return m_Extras; }
    // The window's title: "Tamsel", and the SoundFont that plays when it is the song's own.
    [[nodiscard]] std::u16string WindowTitle() const;

private:
    void Apply();

    PlaybackEngine& m_Engine;
    UserDialogs& m_Dialogs;
    SettingsStore& m_Settings;
    SongSoundFont& m_Own;
    std::filesystem::path m_Song;
    SongExtras m_Extras;
};

}  // namespace tamsel::app
