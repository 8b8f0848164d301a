#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include <QDialog>
#include <QKeySequence>

#include "app/logic/tamsel_commands.h"
#include "app/logic/transport_commands.h"
#include "app/logic/user_dialogs.h"

class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QTimer;

namespace tamsel {
class PlaybackEngine;
class SongSoundFont;
}

namespace tamsel::app {

class MprisService;
class PlaylistWindow;
class SongViewWindow;
class TransportRow;

// The main window: a fixed-size dialog with the menu, the song's three
// read-only texts and the transport row under them. Its commands are
// TamselCommands' and TransportCommands'; closing it in any way runs the
// playback teardown.
class CTamselDlg final : public QDialog, public SongView {
    Q_OBJECT

public:
    // Runs the playback set-up before it returns, as the window opens.
    // `settings` and `ownSoundFont`: the program's (see TamselCommands).
    CTamselDlg(PlaybackEngine& engine, UserDialogs& dialogs, std::filesystem::path fallbackFolder,
               SettingsStore* settings = nullptr, QWidget* parent = nullptr, SongSoundFont* ownSoundFont = nullptr);
    ~CTamselDlg() override;

    [[nodiscard]] TamselCommands& Commands() noexcept { return m_Commands; }
    [[nodiscard]] TransportCommands& Transport() noexcept { return m_Transport; }
    [[nodiscard]] QMenuBar* MenuBar() const noexcept { return m_MenuBar; }

    void ShowSongTexts(const std::u16string& title, const std::u16string& copyright,
                       const std::u16string& comment) override;

    void done(int result) override;

    // The song view, opened from the 表示 menu; nullptr until then.
    [[nodiscard]] SongViewWindow* ViewWindow() const noexcept { return m_SongView; }
    void OnSongView();
    // The playlist window, opened from the 表示 menu; nullptr until then.
    [[nodiscard]] PlaylistWindow* ListWindow() const noexcept { return m_PlaylistWindow; }
    void OnPlaylist();
    // Brings the transport row, the items and the other windows up to date
    // with playback, and lets the list go on at a song's end; run by a timer.
    void RefreshTransport();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void AddAudioItems(QMenu* file, QMenu* settings);
    void AddListItems(QMenu* file);
    void BuildTransportMenu(QMenu* control);
    void BuildFields();
    void BuildViewMenu();
    void KeepKey(QAction* action, const QKeySequence& key);
    // A key of its own for a menu item that shows none.
    void KeyFor(QAction* item, const QKeySequence& key);
    void AddWindowKeys(QWidget& window) const;
    void FillRecentMenu();
    void OpenFiles(std::vector<std::filesystem::path> files);
    void ShowSongInView();
    void OnAbout();
    void OnExit();

    QMenuBar* m_MenuBar = nullptr;
    QLineEdit* m_TitleField = nullptr;
    QLineEdit* m_CopyRightField = nullptr;
    QPlainTextEdit* m_CommentField = nullptr;
    TransportRow* m_TransportRow = nullptr;
    QTimer* m_DisplayTimer = nullptr;
    struct TransportActions {
        QAction* pauseResume = nullptr;
        QAction* toStart = nullptr;
        QAction* skipBack = nullptr;
        QAction* skipForward = nullptr;
        QAction* previous = nullptr;
        QAction* next = nullptr;
        QAction* speed = nullptr;
        QAction* transpose = nullptr;
        QAction* volume = nullptr;
        QAction* repeat = nullptr;
        QAction* repeatList = nullptr;
        QAction* shuffle = nullptr;
        QAction* section = nullptr;
    } m_TransportActions;
    QMenu* m_RecentMenu = nullptr;
    // The items whose keys act from every Tamsel window: the transport's, the
    // views', open, quit and About.
    std::vector<QAction*> m_WindowKeys;
    TamselCommands m_Commands;
    TransportCommands m_Transport;
    PlaybackEngine& m_Engine;
    SongViewWindow* m_SongView = nullptr;
    PlaylistWindow* m_PlaylistWindow = nullptr;
    std::unique_ptr<MprisService> m_Mpris;  // none without a session bus
};

}  // namespace tamsel::app
