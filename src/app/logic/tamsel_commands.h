#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/logic/song_soundfont_commands.h"
#include "app/logic/song_loops.h"
#include "output/builtin_synth.h"
#include "songfile/shared_song.h"
#include "app/logic/user_dialogs.h"
#include "model/midi.h"
#include "model/song_timeline.h"
#include "playback/messages.h"
#include "playback/transport.h"
#include "playlist/playlist.h"
#include "settings/settings_store.h"
#include "songfile/song_file.h"
#include "text/text_encoding.h"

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

    // The chooser takes several files (see OpenFiles).
    void OnOpen();
    // Open without the chooser: a file named at start or dropped on the window.
    void OpenFile(const std::filesystem::path& path);
    // A file:// URL to open (from MPRIS): a file of this machine opens as
    // OpenFile does, and is returned; one of another machine is refused with
    // a message; other URLs are passed over.
    std::optional<std::filesystem::path> OpenFileUrl(std::string_view url);
    // Files named at start, dropped or chosen. One song opens as before, as
    // a list of its own, and waits for Play; several, a folder (its songs in
    // name order) or an .m3u, .m3u8 or .pls list become the list, which plays from
    // its first song that opens.
    void OpenFiles(std::span<const std::filesystem::path> paths);
    // Saves the list as an .m3u8 or .m3u file the user names.
    void OnSaveList();
    void OnSaveSmf();
    void OnPlay();
    void OnStop();
    void OnPortSetting();
    void OnExportAudio();
    void OnChooseSoundFont();
    void OnDefaultSoundFont();
    void OnSongsOwnSoundFont();
    // Reads the song's texts and lyrics as `encoding` from now on, and keeps
    // that choice for its file (Automatic forgets it). Pellomar files are CP932.
    void OnTextEncoding(TextEncoding encoding);
    [[nodiscard]] TextEncoding SongTextEncoding() const noexcept { return m_TextEncoding; }
    [[nodiscard]] const SongSoundFontCommands& SongSoundFonts() const noexcept { return m_SongSoundFonts; }
    // The window's settings, read once and handed to its other windows.
    [[nodiscard]] SettingsStore& Settings() noexcept { return m_Settings; }
    // Stops playback before the window closes.
    void OnExit();
    // Ends playback for good and removes the playback file; later calls do nothing.
    void TearDown();

    // The window's list of songs; the loaded song is its current entry. The
    // transport moves in it; what changes its entries goes through here.
    [[nodiscard]] const Playlist& List() const noexcept { return m_List; }
    [[nodiscard]] Playlist& List() noexcept { return m_List; }
    // Counts the Plays, for the transport to tell one song's end from the next.
    [[nodiscard]] std::uint64_t Plays() const noexcept { return m_Plays; }
    // Counts changes to the list's entries, for its window to notice.
    [[nodiscard]] std::uint64_t ListRevision() const noexcept { return m_ListRevision; }
    // Adds songs (folders and lists as their songs) at `index`, or at the end.
    void AddFiles(std::span<const std::filesystem::path> paths, std::optional<std::size_t> index = std::nullopt);
    void RemoveEntry(std::size_t index);
    void MoveEntry(std::size_t from, std::size_t to);
    // Plays entry `index` from its start; a file that does not open is greyed.
    void PlayEntry(std::size_t index);
    // Loads entry `index` without a word to the user, for the list to move
    // on; false, and the entry greyed, when it does not open as a song.
    bool LoadEntry(std::size_t index);
    // Makes the song readied to follow the one playing the song, once it has
    // started (with no gap between them); true when it has.
    bool FollowNext();
    [[nodiscard]] bool IsUnplayable(const std::filesystem::path& song) const { return m_Unplayable.contains(song); }

    // Repeat and shuffle, which the list keeps. The engine repeats the song
    // when one song repeats, or when a list of one song does.
    void SetRepeat(RepeatMode repeat);
    void SetShuffle(bool on);

    // The A-B loop: a stretch of bars the user chose in the song view, and
    // whether it loops. A new song clears it.
    void SetSection(std::optional<TickRange> section);
    [[nodiscard]] const std::optional<TickRange>& Section() const noexcept { return m_Section; }
    void SetSectionLoop(bool on);
    [[nodiscard]] bool SectionLoops() const noexcept { return m_SectionLoops && m_Section.has_value(); }
    // The loop the song marks for itself, if any.
    [[nodiscard]] const std::optional<LoopRange>& SongLoop() const noexcept { return m_SongLoop; }
    // Hands the engine the repeat and the loop that apply now: the A-B loop
    // while on, else the song's own loop points while the song repeats.
    void ApplyLoop();
    // Warns of loop marks that give no loop, once a song, when its own loop would play.
    void SayLoopFault();

    // ファイル → 最近使ったファイル, newest first, and the list kept when the window last closed.
    [[nodiscard]] std::vector<std::filesystem::path> RecentFiles();
    [[nodiscard]] std::optional<std::filesystem::path> LastList();

    [[nodiscard]] const CMidi& Song() const noexcept { return m_Song->Model(); }
    // The song with its timing and note index, shared with the song view and playback.
    [[nodiscard]] const std::shared_ptr<const SharedSong>& Shared() const noexcept { return m_Song; }
    // The loaded song's clock, for its length and bars while it does not play.
    [[nodiscard]] const SongTimeline& Timeline() const noexcept { return m_Song->Timeline(); }
    [[nodiscard]] const std::filesystem::path& PlayFile() const noexcept { return m_PlayFile; }
    // Where the song was opened from; empty before any.
    [[nodiscard]] const std::filesystem::path& SongPath() const noexcept { return m_SongPath; }
    // Where the last Play actually wrote the playback file, if it has not been removed since.
    [[nodiscard]] std::optional<std::filesystem::path> WrittenPlayFile() const;
    // The kind of the song loaded last; Neither before any.
    [[nodiscard]] SongKind Kind() const noexcept { return m_Kind; }
    [[nodiscard]] const std::u16string& Title() const noexcept { return m_Title; }
    // The title for the playlist, the song view and the player controls (a karaoke file's "@T" line).
    [[nodiscard]] const std::u16string& ShownTitle() const noexcept { return m_ShownTitle; }
    [[nodiscard]] const std::u16string& CopyRight() const noexcept { return m_CopyRight; }
    [[nodiscard]] const std::u16string& Comment() const noexcept { return m_Comment; }

private:
    template <typename Action>
    void Guarded(Action&& action);
    void StopPlayback();
    // True when the file opened as a song, which is the song now.
    bool LoadSong(const std::filesystem::path& path);
    // A song file as read, not yet the window's song.
    struct ReadSong {
        std::filesystem::path path;
        CMidi model{1, 480};
        SongTexts texts;
        SongKind kind = SongKind::Neither;
        SongExtras extras;
    };
    // The song of entry `index`; nothing, and the entry greyed, when it does not open.
    std::optional<ReadSong> ReadEntry(std::size_t index);
    // Makes `loaded` the song, with its texts; the A-B loop goes.
    // Tells the list the open song's title and length, so that a saved list carries them.
    void DescribeSongInList();
    void Adopt(const std::filesystem::path& path, std::shared_ptr<const SharedSong> loaded, SongTexts texts, SongKind kind,
               const SongExtras& extras);
    // While a song plays that will end, reads the song the list plays after it
    // and readies it to follow without a gap (not when it needs another
    // SoundFont loaded); again whenever what comes next may have changed.
    void ReadyFollowing();
    // The songs `paths` name, lists and folders opened; nothing when one of them is refused.
    std::optional<Playlist> ListOf(std::span<const std::filesystem::path> paths);
    void ReplaceList(Playlist list);
    void RememberOpened(const std::filesystem::path& path);
    void SaveLastList();

    PlaybackEngine& m_Engine;
    UserDialogs& m_Dialogs;
    SongView& m_View;
    std::optional<SettingsStore> m_OwnSettings;
    SettingsStore& m_Settings;
    std::optional<SongSoundFont> m_OwnSoundFont;
    SongSoundFontCommands m_SongSoundFonts;

    std::shared_ptr<const SharedSong> m_Song = std::make_shared<const SharedSong>(CMidi(1, 480));
    std::filesystem::path m_SongPath;  // where m_Song was opened from; empty before any
    std::filesystem::path m_PlayFile;
    std::u16string m_Title;
    std::u16string m_ShownTitle;
    TextEncoding m_TextEncoding = TextEncoding::Automatic;
    std::u16string m_CopyRight;
    std::u16string m_Comment;
    SongKind m_Kind = SongKind::Neither;
    bool m_TornDown = false;

    Playlist m_List;
    std::uint64_t m_ListRevision = 0;
    std::uint64_t m_Plays = 0;
    std::set<std::filesystem::path> m_Unplayable;
    std::optional<TickRange> m_Section;
    bool m_SectionLoops = false;
    std::optional<LoopRange> m_SongLoop;
    std::optional<LoopPointsFault> m_SongLoopFault;  // until said, once a song
    // The song readied to follow, and the list as it is once that plays.
    struct Following {
        Playlist list;
        ReadSong song;
        std::shared_ptr<const SharedSong> shared;
    };
    std::optional<Following> m_Following;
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
