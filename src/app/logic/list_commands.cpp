// The window's list of songs: opening several, moving in the list, repeat,
// shuffle and the loops (the rest of TamselCommands is in tamsel_commands.cpp).
#include <algorithm>
#include <string>
#include <vector>
#include <random>
#include <utility>

#include "app/logic/core_texts.h"
#include "app/logic/file_filters.h"
#include "app/logic/recent_files.h"
#include "app/logic/tamsel_commands.h"
#include "app/logic/tamsel_commands_guard.h"
#include "app/logic/ui_texts.h"
#include "model/diagnostics.h"
#include "playback/play_file_name.h"
#include "playback/playback_engine.h"
#include "playlist/m3u_file.h"
#include "playlist/song_folder.h"
#include "text/unicode.h"

namespace tamsel::app {

namespace {

// Uses the error_code overload, so a missing or unreadable path is taken as not a folder instead
// of throwing.
bool IsFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// The lines left out of lists, the first few by name and number.
std::string SkippedLinesText(const std::vector<std::pair<std::filesystem::path, PlaylistDiagnostic>>& skipped)
{
    // At most five lines are named; for 8 skipped lines, five are listed and then a count of 3
    // more.
    constexpr std::size_t kShown = 5;
    std::string text(kListLinesSkippedText);
    for (std::size_t i = 0; i < std::min(skipped.size(), kShown); ++i) {
        const auto& [list, report] = skipped[i];
        // Bytes of the name that are not UTF-8 show as replacement characters.
        text += "\n" + Utf16ToUtf8(Utf8ToUtf16(list.native())) + " " + std::to_string(report.line);
        text += kLineNumberText;
        text += PlaylistFaultText(report.fault);
    }
    if (skipped.size() > kShown) {
        text += "\n";
        text += kMoreLinesText;
        text += std::to_string(skipped.size() - kShown);
        text += kMoreLinesUnitText;
    }
    return text;
}

std::filesystem::path LastListFile(const SettingsStore& settings)
{
    // The list kept at closing sits in the same folder as the settings file.
    return settings.Path().parent_path() / "last-list.m3u8";
}

bool IsLastListFile(const std::filesystem::path& path, const SettingsStore& settings)
{
    std::error_code error;
    // Either the same path, or one equivalent to the same file; with the error_code overload a
    // path that does not exist makes equivalent return false.
    return path == LastListFile(settings) || std::filesystem::equivalent(path, LastListFile(settings), error);
}

}  // namespace

void TamselCommands::OpenFiles(std::span<const std::filesystem::path> paths)
{
    Guarded([&] {
        // An empty selection changes nothing, not even playback.
        if (paths.empty()) return;
        StopPlayback();
        // Offered again: a file that opened as a song or a list; not a
        // folder, nor the list kept at closing, which has an item of its own.
        const bool one = paths.size() == 1;
        // A single name that is neither a list file nor a folder opens as a song directly and
        // leaves the list as it is.
        if (one && !IsPlaylistFileName(paths.front()) && !IsFolder(paths.front())) {
            if (LoadSong(paths.front())) RememberOpened(paths.front());
            return;
        }
        auto list = ListOf(paths);
        if (!list) return;
        if (list->Empty()) {
            // Nothing to play: one name fails as a song would, and the list stays.
            if (!one) m_Dialogs.ShowWarning(kOpenFailedText);
            else if (LoadSong(paths.front())) RememberOpened(paths.front());
            return;
        }
        // The recent files get only a single named list, never the list kept at closing.
        if (one && IsPlaylistFileName(paths.front()) && !IsLastListFile(paths.front(), m_Settings)) RememberOpened(paths.front());
        ReplaceList(std::move(*list));
        // Start is given LoadEntry to load entries; playback begins only when it reports success.
        if (m_List.Start([this](std::size_t index) { return LoadEntry(index); })) OnPlay();
    });
}

std::optional<Playlist> TamselCommands::ListOf(std::span<const std::filesystem::path> paths)
{
    Playlist list;
    std::vector<std::pair<std::filesystem::path, PlaylistDiagnostic>> skipped;
    for (const auto& path : paths) {
        std::optional<Playlist> part;
        CollectingPlaylistDiagnostics faults;
        if (IsPlaylistFileName(path)) {
            part = LoadPlaylistFile(path, faults);
        } else if (IsFolder(path)) {
            part = PlaylistFromFolder(path, faults);
        } else {
            // Any other path goes in as a song without a check; whether it plays is found out when
            // it is loaded.
            list.Add({path, std::nullopt, std::nullopt});
            continue;
        }
        for (const PlaylistDiagnostic& report : faults.Reports()) {
            if (report.line == 0) {
                m_Dialogs.ShowWarning(PlaylistFaultText(report.fault));
                return std::nullopt;
            }
            // Only the list's file name is kept for the message, not its folder.
            skipped.emplace_back(path.filename(), report);
        }
        if (!part) return std::nullopt;
        for (const PlaylistEntry& entry : part->Entries()) list.Add(entry);
    }
    // The joined list is checked too, since parts each within the limit can exceed it together.
    if (list.Size() > PlaylistLimits{}.maxEntries) {
        m_Dialogs.ShowWarning(kListTooLargeText);
        return std::nullopt;
    }
    if (!skipped.empty()) m_Dialogs.ShowWarning(SkippedLinesText(skipped));
    return list;
}

// The new list keeps the modes of the old.
void TamselCommands::ReplaceList(Playlist list)
{
    list.SetRepeat(m_List.Repeat());
    // The repeat mode carries over; a shuffled list is shuffled again with a fresh seed.
    if (m_List.Shuffle()) list.SetShuffle(true, std::random_device{}());
    m_List = std::move(list);
    // Unplayable marks belong to the old list's entries and are dropped with it.
    m_Unplayable.clear();
    ++m_ListRevision;
}

void TamselCommands::AddFiles(std::span<const std::filesystem::path> paths, std::optional<std::size_t> index)
{
    Guarded([&] {
        auto added = ListOf(paths);
        if (!added) return;
        // A missing index, or one past the end, appends: with 3 entries, index 7 inserts at 3.
        std::size_t at = std::min(index.value_or(m_List.Size()), m_List.Size());
        for (const PlaylistEntry& entry : added->Entries()) m_List.Insert(at++, entry);
        ++m_ListRevision;
        ApplyLoop();  // a list of one song that grows stops repeating the song
    });
}

void TamselCommands::RemoveEntry(std::size_t index)
{
    // An out-of-range index is ignored without a message.
    if (index >= m_List.Size()) return;
    m_List.Remove(index);
    ++m_ListRevision;
    Guarded([&] { ApplyLoop(); });
}

void TamselCommands::MoveEntry(std::size_t from, std::size_t to)
{
    if (from >= m_List.Size() || to >= m_List.Size() || from == to) return;
    m_List.Move(from, to);
    ++m_ListRevision;
    Guarded([&] { ReadyFollowing(); });
}

void TamselCommands::PlayEntry(std::size_t index)
{
    Guarded([&] {
        if (index >= m_List.Size()) return;
        StopPlayback();
        // A song that fails to load leaves the current entry unchanged and playback stopped.
        if (!LoadEntry(index)) return;
        m_List.SetCurrent(index);
        OnPlay();
    });
}

bool TamselCommands::LoadEntry(std::size_t index)
{
    if (index >= m_List.Size()) return false;
    // The same path with a song open is taken as already loaded and is not read again.
    if (m_List.Entries()[index].path == m_SongPath && m_Kind != SongKind::Neither) return true;
    std::optional<ReadSong> read = ReadEntry(index);
    if (!read) return false;
    Adopt(read->path, std::make_shared<const SharedSong>(std::move(read->model)), std::move(read->texts), read->kind, read->extras);
    return true;
}

std::optional<TamselCommands::ReadSong> TamselCommands::ReadEntry(std::size_t index)
{
    ReadSong read;
    read.path = m_List.Entries()[index].path;
    IgnoreDiagnostics faults;
    // These are swallowed so that one bad entry does not end the command; the kind check below
    // decides what follows.
    try {
        read.kind = OpenSongFile(read.path, read.model, read.texts, faults, read.extras);
    } catch (const std::runtime_error&) {  // file errors, a song too large
    } catch (const std::bad_alloc&) {
    }
    if (read.kind == SongKind::Neither) {
        // Marked unplayable; a later successful read of the same path clears the mark.
        m_Unplayable.insert(read.path);
        return std::nullopt;
    }
    m_Unplayable.erase(read.path);
    return read;
}

void TamselCommands::ReadyFollowing()
{
    // A list edit that leaves the same song next keeps it readied: a long
    // song takes a while to read and write again.
    std::optional<Following> kept = std::exchange(m_Following, std::nullopt);
    // A kept song is reused only while the engine still holds it readied.
    if (!m_Engine.NextReadied()) kept.reset();
    // Nothing follows while stopped, while a loop is set or while the song repeats: the current
    // song plays on instead.
    if (!m_Engine.IsPlaying() || m_Engine.Loop() || m_Engine.Transport().repeat) {
        m_Engine.DropNext();
        return;
    }
    // Works on a copy, so m_List stays as it is until the engine actually moves on; FollowNext
    // then takes the copy.
    Playlist list = m_List;
    std::optional<ReadSong> read;
    bool keep = false;
    // The callback answers whether the chosen next entry can play: at once for the kept song's
    // path, otherwise by reading it.
    const auto next = list.AtSongEnd([&](std::size_t index) {
        keep = kept && m_List.Entries()[index].path == kept->song.path;
        if (keep) return true;
        read = ReadEntry(index);
        return read.has_value();
    });
    // The kept song is reused only when the next entry has its path and its SoundFonts would not
    // change.
    if (next && keep && !m_SongSoundFonts.WouldChange(kept->song.path, kept->song.extras)) {
        m_Following = Following{std::move(list), std::move(kept->song), std::move(kept->shared)};
        return;
    }
    m_Engine.DropNext();
    // A song whose SoundFonts would change is not readied, so nothing follows it seamlessly.
    if (!next || !read || m_SongSoundFonts.WouldChange(read->path, read->extras)) return;
    auto shared = std::make_shared<const SharedSong>(std::move(read->model));
    m_Engine.OnPlayNext(shared->Model(), PlayFileFor(read->path), shared->Timed());
    // Following is recorded only when the engine accepted the readied song.
    if (m_Engine.NextReadied()) m_Following = Following{std::move(list), std::move(*read), std::move(shared)};
}

bool TamselCommands::FollowNext()
{
    // False when nothing was readied; also false below when the engine does not move on.
    if (!m_Following) return false;
    bool followed = false;
    Guarded([&] {
        if (!m_Engine.FollowNext()) return;
        Following following = std::move(*m_Following);
        m_Following.reset();
        m_List = std::move(following.list);
        Adopt(following.song.path, std::move(following.shared), std::move(following.song.texts), following.song.kind,
              following.song.extras);
        ++m_Plays;
        ApplyLoop();
        followed = true;
    });
    return followed;
}

void TamselCommands::SetRepeat(RepeatMode repeat)
{
    m_List.SetRepeat(repeat);
    Guarded([&] { ApplyLoop(); });
}

void TamselCommands::SetShuffle(bool on)
{
    if (on == m_List.Shuffle()) return;
    m_List.SetShuffle(on, std::random_device{}());
    Guarded([&] { ReadyFollowing(); });
}

void TamselCommands::SetSection(std::optional<TickRange> section)
{
    m_Section = section;
    if (!m_Section) m_SectionLoops = false;
    Guarded([&] { ApplyLoop(); });
}

void TamselCommands::SetSectionLoop(bool on)
{
    m_SectionLoops = on && m_Section.has_value();
    Guarded([&] { ApplyLoop(); });
}

void TamselCommands::ApplyLoop()
{
    const RepeatMode repeat = m_List.Repeat();
    TransportSettings settings = m_Engine.Transport();
    // WholeList with at most one entry repeats the song itself: a list of one song repeats that
    // song.
    const bool repeatSong = repeat == RepeatMode::OneSong || (repeat == RepeatMode::WholeList && m_List.Size() <= 1);
    if (settings.repeat != repeatSong) {
        settings.repeat = repeatSong;
        m_Engine.SetTransport(settings);
    }
    std::optional<LoopRange> loop;
    // A section loop takes precedence over the song's own loop, which applies only while the song
    // repeats.
    if (SectionLoops()) {
        loop = TimesOf(m_Song->Timeline(), *m_Section);
    } else if (repeatSong) {
        loop = m_SongLoop;
        SayLoopFault();
    }
    // The loop is set only when the engine has a position and the loop differs from the one it
    // holds.
    if (m_Engine.Position() && m_Engine.Loop() != loop) m_Engine.SetLoop(loop);
    ReadyFollowing();
}

void TamselCommands::OnSaveList()
{
    Guarded([&] {
        FileChooserRequest request{.filters = {"M3U8 (*.m3u8)", "M3U (*.m3u)"},
                                   .defaultSuffix = "m3u8",
                                   .initialName = "playlist.m3u8",
                                   .confirmOverwrite = true};
        const auto path = m_Dialogs.ChooseFileToSave(request);
        if (!path) return;
        SavePlaylistFile(m_List, *path);
        RememberOpened(*path);
    });
}

std::vector<std::filesystem::path> TamselCommands::RecentFiles()
{
    return app::RecentFiles(m_Settings.Current());
}

std::optional<std::filesystem::path> TamselCommands::LastList() { return app::LastList(m_Settings.Current()); }

// The settings are a convenience: when they cannot be written, the song still opens.
void TamselCommands::RememberOpened(const std::filesystem::path& path)
{
    // Any runtime_error from reading or saving the settings is ignored.
    try {
        UserSettings settings = m_Settings.Current();
        RememberRecentFile(settings, path);
        m_Settings.Save(settings);
    } catch (const std::runtime_error&) {
    }
}

void TamselCommands::SaveLastList()
{
    // A list of fewer than two entries is not kept.
    if (m_List.Size() < 2) return;
    try {
        const std::filesystem::path file = LastListFile(m_Settings);
        std::error_code error;
        // A failure here is ignored; if the folder is missing, SavePlaylistFile fails and is
        // caught below.
        std::filesystem::create_directories(file.parent_path(), error);
        SavePlaylistFile(m_List, file);
        UserSettings settings = m_Settings.Current();
        RememberLastList(settings, file);
        m_Settings.Save(settings);
    } catch (const std::runtime_error&) {
    }
}

}  // namespace tamsel::app
