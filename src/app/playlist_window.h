#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

#include <QWidget>

#include "app/logic/playlist_rows.h"

namespace tamsel::app {

class PlaylistTree;
class TamselCommands;

// 表示 → プレイリスト: the window's list of songs with their titles and
// lengths, the playing one marked and those that do not open greyed. A
// double click plays a song; Delete, drags and drops edit the list through
// the commands. Titles and lengths are read from the songs on a thread of
// the window's own, after the rows show the list file's or the file names.
class PlaylistWindow final : public QWidget {
    Q_OBJECT

public:
    // `afterCommand` runs after each change made here, to refresh the main window.
    PlaylistWindow(TamselCommands& commands, std::function<void()> afterCommand, QWidget* parent = nullptr);
    ~PlaylistWindow() override;

    // Brings the rows up to date with the list; cheap when nothing changed.
    void Refresh();

    [[nodiscard]] PlaylistTree& Tree() const noexcept { return *m_Tree; }
    // True while songs of the list are still being read.
    [[nodiscard]] bool Reading() const noexcept { return !m_Pending.empty(); }

private:
    void Rebuild();
    void ShowRow(int row);
    void StartReading();
    void OnFacts(const std::filesystem::path& song, const SongFacts& facts);
    void Run(const std::function<void()>& command);

    TamselCommands& m_Commands;
    std::function<void()> m_AfterCommand;
    PlaylistTree* m_Tree = nullptr;
    std::optional<std::uint64_t> m_Revision;
    std::optional<std::size_t> m_Current;
    std::map<std::filesystem::path, SongFacts> m_Facts;
    std::set<std::filesystem::path> m_Pending;  // handed to the reader, not back yet
    std::jthread m_Reader;  // last: stopped and joined before the rest goes
};

}  // namespace tamsel::app
