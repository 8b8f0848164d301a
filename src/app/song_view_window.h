#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "model/song_timeline.h"
#include "settings/settings_store.h"
#include "songview/channel_list.h"
#include "songview/lyrics.h"
#include "songview/note_index.h"
#include "text/text_encoding.h"

class QAction;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tamsel {
class CMidi;
class PlaybackEngine;
class SharedSong;
}  // namespace tamsel

namespace tamsel::app {

class SongViewTransport;
class LyricsPanel;
class PianoRoll;

// The song view: piano roll, channel list with mute and solo, and lyrics,
// following playback through the engine's position. Seeks and the channel
// mix go through the window's transport commands, which own them. Its size
// and place are kept in the user's settings file.
class SongViewWindow final : public QWidget {
    Q_OBJECT

public:
    SongViewWindow(const PlaybackEngine& engine, SongViewTransport& transport, SettingsStore& settings, QWidget* parent = nullptr);
    ~SongViewWindow() override;

    // Shows `song`, with the note index and timeline it holds.
    // Its lyrics are read as `encoding`.
    void SetSong(std::shared_ptr<const SharedSong> song, bool pellomar, const std::u16string& title,
                 const std::u16string& builder, TextEncoding encoding = TextEncoding::Automatic);
    // Reads the playback position and moves the playhead; run by a timer.
    void Refresh();

    [[nodiscard]] PianoRoll& Roll() const noexcept { return *m_Roll; }
    [[nodiscard]] LyricsPanel& LyricsView() const noexcept { return *m_Lyrics; }
    [[nodiscard]] QTreeWidget& ChannelList() const noexcept { return *m_Channels; }
    [[nodiscard]] const songview::ChannelMix& Mix() const noexcept;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildTools();
    void FillChannels(bool pellomar);
    void OnChannelItemChanged(QTreeWidgetItem* item, int column);
    void ApplyMix();
    void SeekTo(std::uint64_t tick);
    void RestoreGeometry();
    // Moves the window back onto the primary screen when too little of it shows on any.
    void KeepOnScreen();
    void SaveGeometry();

    const PlaybackEngine& m_Engine;
    SongViewTransport& m_Transport;
    SettingsStore& m_Settings;
    std::shared_ptr<const SharedSong> m_Song;
    songview::Lyrics m_LyricLines;
    PianoRoll* m_Roll = nullptr;
    LyricsPanel* m_Lyrics = nullptr;
    QTreeWidget* m_Channels = nullptr;
    QSplitter* m_Main = nullptr;
    QTimer* m_Timer = nullptr;
    QAction* m_Follow = nullptr;
    bool m_GeometryRestored = false;
    bool m_Filling = false;
};

}  // namespace tamsel::app
