#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/logic/song_soundfont_commands.h"
#include "app/logic/user_dialogs.h"
#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/builtin_synth.h"
#include "playback/messages.h"
#include "settings/settings_store.h"
#include "songfile/song_file.h"

namespace tamsel {
class PlaybackEngine;
}

namespace tamsel::app {

// The main window's commands and the state they share: the song, its three
// texts and the playback file's path. The window only forwards its menu
// items here; the dialogs and the fields are reached through interfaces.
class TamselCommands {
public:
    // `fallbackFolder` takes the playback file when it cannot be created
    // beside the song (the user's runtime or temporary folder). `settings`
    // is the program's; without it the commands keep one of their own on the
    // user's settings file. `ownSoundFont` is the one the built-in
    // synthesizer asks for the song's own SoundFont; without it, one of their own.
    TamselCommands(PlaybackEngine& engine, UserDialogs& dialogs, SongView& view,
                   std::filesystem::path fallbackFolder, SettingsStore* settings = nullptr,
                   SongSoundFont* ownSoundFont = nullptr);
    TamselCommands(const TamselCommands&) = delete;
    TamselCommands& operator=(const TamselCommands&) = delete;
    ~TamselCommands();  // runs the teardown if it has not run

    // The playback set-up; run once when the window opens.
    void StartUp();

    void OnOpen();
    // Open without the chooser: a file named at start or dropped on the window.
    void OpenFile(const std::filesystem::path& path);
    void OnSaveSmf();
    void OnPlay();
    void OnStop();
    void OnPortSetting();
    void OnExportAudio();
    void OnChooseSoundFont();
    void OnDefaultSoundFont();
    void OnSongsOwnSoundFont();
    [[nodiscard]] const SongSoundFontCommands& SongSoundFonts() const noexcept { return m_SongSoundFonts; }
    // Stops playback before the window closes.
    void OnExit();
    // Ends playback for good and removes the playback file; later calls do nothing.
    void TearDown();

    [[nodiscard]] const CMidi& Song() const noexcept { return m_Midi; }
    // The loaded song's clock, for its length and bars while it does not play.
    [[nodiscard]] const SongTimeline& Timeline() const noexcept { return m_Timeline; }
    [[nodiscard]] const std::filesystem::path& PlayFile() const noexcept { return m_PlayFile; }
    // Where the song was opened from; empty before any.
    [[nodiscard]] const std::filesystem::path& SongPath() const noexcept { return m_SongPath; }
    // Where the last Play actually wrote the playback file, if it has not been removed since.
    [[nodiscard]] std::optional<std::filesystem::path> WrittenPlayFile() const;
    // The kind of the song loaded last; Neither before any.
    [[nodiscard]] SongKind Kind() const noexcept { return m_Kind; }
    [[nodiscard]] const std::u16string& Title() const noexcept { return m_Title; }
    [[nodiscard]] const std::u16string& CopyRight() const noexcept { return m_CopyRight; }
    [[nodiscard]] const std::u16string& Comment() const noexcept { return m_Comment; }

private:
    template <typename Action>
    void Guarded(Action&& action);
    void StopPlayback();
    void LoadSong(const std::filesystem::path& path);

    PlaybackEngine& m_Engine;
    UserDialogs& m_Dialogs;
    SongView& m_View;
    std::optional<SettingsStore> m_OwnSettings;
    SettingsStore& m_Settings;
    std::optional<SongSoundFont> m_OwnSoundFont;
    SongSoundFontCommands m_SongSoundFonts;

    CMidi m_Midi{1, 480};
    std::filesystem::path m_SongPath;  // where m_Midi was opened from; empty before any
    SongTimeline m_Timeline;
    std::filesystem::path m_PlayFile;
    std::u16string m_Title;
    std::u16string m_CopyRight;
    std::u16string m_Comment;
    SongKind m_Kind = SongKind::Neither;
    bool m_TornDown = false;
};

// Sends the playback engine's messages, and what the built-in synthesizer
// reports about its SoundFont, to the user as warnings.
class DialogMessageSink final : public MessageSink {
public:
    explicit DialogMessageSink(UserDialogs& dialogs) : m_Dialogs(dialogs) {}
    void Warn(EngineMessage message) override;
    void SoundFont(const SoundFontReport& report);

private:
    UserDialogs& m_Dialogs;
    bool m_SoundFontSaidWhy = false;
};

}  // namespace tamsel::app
