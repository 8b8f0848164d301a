/*
 * Builds and runs the main window, a fixed-size dialog whose menus, read-only song text fields and
 * transport row pass each command to TamselCommands or TransportCommands. Most handlers then call
 * RefreshTransport, the single place that polls the transport, greys and checks the items, updates
 * the row, the playlist window, the title and MPRIS, and switches the display timer between a fast
 * and a slow interval. Actions gathered in m_WindowKeys are added to the song view and playlist
 * windows when each is first built, so their keys work there too. eventFilter routes the
 * transport's keys away from the read-only fields and leaves them to the menus and buttons. The
 * song view and playlist windows are created on first use and kept, and done() is the one exit
 * path: it stops the timer, unregisters MPRIS, closes both windows and tears down playback.
 */
#include "app/tamsel_dlg.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <utility>

#include <QActionGroup>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyCombination>
#include <QKeySequence>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/about_dlg.h"
#include "app/app_icon.h"
#include "app/dialog_units.h"
#include "app/mpris_service.h"
#include "app/native_path.h"
#include "app/piano_roll.h"
#include "app/playlist_window.h"
#include "app/transport_row.h"
#include "app/logic/text_encoding_labels.h"
#include "app/logic/ui_texts.h"
#include "app/song_view_window.h"

namespace tamsel::app {

namespace {

// The local files among dropped URLs.
std::vector<std::filesystem::path> DroppedFiles(const QMimeData* data)
{
    // A null payload or one without URLs gives an empty list, which dragEnterEvent and dropEvent
    // both take as a refusal.
    if (data == nullptr || !data->hasUrls()) return {};
    return LocalFiles(data->urls());
}

QString ToQString(const std::u16string& text)
{
    // The UTF-16 units are passed with their count, so a null character inside a song's text does
    // not cut the string short.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// How often the transport row reads the engine's position: while the song
// moves, and while it does not (to notice an end or a command from elsewhere).
constexpr int kRunningRefreshMs = 50;
// RefreshTransport picks one of the two by items.running and sets the interval only when it
// differs, so the timer is not restarted on every tick.
constexpr int kIdleRefreshMs = 500;

}  // namespace

// m_Commands is built before m_Transport because the header declares it first. m_Transport
// receives m_Commands, so swapping the two declarations would hand it an unbuilt object.
CTamselDlg::CTamselDlg(PlaybackEngine& engine, UserDialogs& dialogs, std::filesystem::path fallbackFolder,
                       SettingsStore* settings, QWidget* parent, SongSoundFont* ownSoundFont)
    : QDialog(parent),
      m_Commands(engine, dialogs, *this, std::move(fallbackFolder), settings, ownSoundFont),
      m_Transport(engine, m_Commands, dialogs),
      m_Engine(engine)
{
    setObjectName("CTamselDlg");
    setWindowTitle("Tamsel");
    setWindowIcon(AppIcon());
    // A fixed-size window with a close box, no minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // The font is set before BuildFields, whose dialog units are measured from font(). A later
    // font change would leave the fields sized for the old one.
    setFont(DialogFont(9));
    setAcceptDrops(true);
    BuildMenu();
    BuildFields();
    // The menu bar and its menus get the filter so that eventFilter can let them keep Space, Home
    // and the arrows for moving among their items.
    m_MenuBar->installEventFilter(this);
    // findChildren searches recursively but finds only the menus built by now. A menu added after
    // this line would not get the filter.
    for (QMenu* menu : m_MenuBar->findChildren<QMenu*>()) menu->installEventFilter(this);
    m_DisplayTimer = new QTimer(this);
    connect(m_DisplayTimer, &QTimer::timeout, this, &CTamselDlg::RefreshTransport);
    // On the bus before the set-up, whose message box may wait for the user.
    m_Mpris = MprisService::Register(m_Transport, m_Commands, *this, dialogs, [this] { RefreshTransport(); });
    // The timer starts only after StartUp returns, so no timer tick polls the engine while the
    // set-up's message box waits.
    m_Commands.StartUp();
    m_DisplayTimer->start(kIdleRefreshMs);
    // An immediate refresh greys the items and fills the row without waiting the 500 ms for the
    // first idle tick.
    RefreshTransport();
}

CTamselDlg::~CTamselDlg() = default;

void CTamselDlg::BuildMenu()
{
    m_MenuBar = new QMenuBar(this);
    m_MenuBar->setNativeMenuBar(false);
    // Items bound to the dialog's own methods. Unlike the command helper below, no refresh follows
    // them.
    const auto item = [this](QMenu* menu, const char* text, void (CTamselDlg::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // A menu command runs on m_Commands and then refreshes, so the effect of Play or Stop shows in
    // the items at once and not up to 500 ms later.
    const auto command = [this](QMenu* menu, const char* text, void (TamselCommands::*handler)()) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, handler] {
            (m_Commands.*handler)();
            RefreshTransport();
        });
        return action;
    };

    QMenu* file = m_MenuBar->addMenu(QString::fromUtf8("ファイル(&F)"));
    QAction* open = command(file, "開く(&O)", &TamselCommands::OnOpen);
    command(file, "SMF形式で保存(&S)", &TamselCommands::OnSaveSmf);
    file->addSeparator();
    QAction* exit = item(file, "終了(&X)", &CTamselDlg::OnExit);

    QMenu* control = m_MenuBar->addMenu(QString::fromUtf8("操作(&O)"));
    command(control, "再生(&P)", &TamselCommands::OnPlay);
    command(control, "停止(&S)", &TamselCommands::OnStop);
    BuildTransportMenu(control);

    BuildViewMenu();

    QMenu* settings = m_MenuBar->addMenu(QString::fromUtf8("設定(&S)"));
    command(settings, "音源の設定(&P)", &TamselCommands::OnPortSetting);

    QMenu* help = m_MenuBar->addMenu(QString::fromUtf8("ヘルプ(&H)"));
    QAction* about = item(help, "バージョン情報...(&A)", &CTamselDlg::OnAbout);
    // The dialog's own items show no keys; these keys reach them from every window all the same.
    KeyFor(open, QKeySequence(Qt::CTRL | Qt::Key_O));
    KeyFor(exit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    KeyFor(about, QKeySequence(Qt::Key_F1));
    // The two calls insert at separators. Traced on open, SMF save, separator, exit: the export
    // goes before the first separator, then the list items go before the last (the same one),
    // giving open, SMF save, export, list save, recent, separator, exit.
    AddAudioItems(file, settings);
    AddListItems(file);
}

// After the file menu's own items and the export, before its separator.
void CTamselDlg::AddListItems(QMenu* file)
{
    // The last separator is kept. With none, insertAction and insertMenu get nullptr and append at
    // the end.
    QAction* separator = nullptr;
    for (QAction* action : file->actions()) {
        if (action->isSeparator()) separator = action;
    }
    auto* save = new QAction(QString::fromUtf8("プレイリストを保存(&L)..."), this);
    connect(save, &QAction::triggered, this, [this] { m_Commands.OnSaveList(); });
    file->insertAction(separator, save);
    m_RecentMenu = new QMenu(QString::fromUtf8("最近使ったファイル(&R)"), file);
    // The recent list is rebuilt each time the menu opens, so it shows files opened since the last
    // showing without any signal from TamselCommands.
    connect(m_RecentMenu, &QMenu::aboutToShow, this, &CTamselDlg::FillRecentMenu);
    file->insertMenu(separator, m_RecentMenu);
}

void CTamselDlg::AddAudioItems(QMenu* file, QMenu* settings)
{
    // These actions are parented to the dialog, not to a menu, so they can be inserted at any
    // position. No refresh follows them.
    const auto command = [this](const char* text, void (TamselCommands::*handler)()) {
        auto* action = new QAction(QString::fromUtf8(text), this);
        connect(action, &QAction::triggered, this, [this, handler] { (m_Commands.*handler)(); });
        return action;
    };
    // Export goes after Save as SMF: before the file menu's separator.
    QAction* before = nullptr;
    for (QAction* action : file->actions()) {
        if (action->isSeparator()) {
            before = action;
            break;
        }
    }
    file->insertAction(before, command("音声ファイルに書き出し(&W)...", &TamselCommands::OnExportAudio));
    settings->addAction(command("サウンドフォントの選択(&F)...", &TamselCommands::OnChooseSoundFont));
    settings->addAction(command("標準のサウンドフォントに戻す(&D)", &TamselCommands::OnDefaultSoundFont));
    // The label text is passed with its size, so it needs no terminating null.
    auto* songsOwn = new QAction(QString::fromUtf8(kSongsOwnSoundFontItemText.data(), static_cast<int>(kSongsOwnSoundFontItemText.size())), this);
    songsOwn->setObjectName("songsOwnSoundFontAction");
    songsOwn->setCheckable(true);
    // The check is read again from SongSoundFonts each time the settings menu opens, so it follows
    // the state that TamselCommands holds and is never stored here.
    connect(settings, &QMenu::aboutToShow, songsOwn, [this, songsOwn] { songsOwn->setChecked(m_Commands.SongSoundFonts().Enabled()); });
    connect(songsOwn, &QAction::triggered, this, [this] {
        m_Commands.OnSongsOwnSoundFont();
        RefreshTransport();
    });
    settings->addAction(songsOwn);
}

// The transport's items follow the control menu's own, greyed while they
// have nothing to act on. Their keys reach them from the fields too (see
// eventFilter).
void CTamselDlg::BuildTransportMenu(QMenu* control)
{
    // An empty key sets no shortcut and the action is not pushed to m_WindowKeys. Previous and
    // next get their keys afterwards and are pushed by hand.
    const auto item = [this, control](const char* text, QKeySequence key, void (TransportCommands::*handler)()) {
        QAction* action = control->addAction(QString::fromUtf8(text));
        action->setShortcut(key);
        if (!key.isEmpty()) m_WindowKeys.push_back(action);
        connect(action, &QAction::triggered, this, [this, handler] {
            (m_Transport.*handler)();
            RefreshTransport();
        });
        return action;
    };
    TransportActions& actions = m_TransportActions;
    control->addSeparator();
    actions.pauseResume = item("一時停止/再開(&A)", Qt::Key_Space, &TransportCommands::OnPauseResume);
    actions.toStart = item("先頭へ(&H)", Qt::Key_Home, &TransportCommands::OnToStart);
    actions.skipBack = item("5秒戻る(&B)", Qt::Key_Left, &TransportCommands::OnSkipBack);
    actions.skipForward = item("5秒進む(&F)", Qt::Key_Right, &TransportCommands::OnSkipForward);
    actions.previous = item("前の曲(&E)", {}, &TransportCommands::OnPrevious);
    // Each gets two keys, a Ctrl+arrow and a letter. eventFilter matches a press against
    // shortcuts(), so both keys are routed the same way.
    actions.previous->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Left), QKeySequence(Qt::Key_B)});
    m_WindowKeys.push_back(actions.previous);
    actions.next = item("次の曲(&N)", {}, &TransportCommands::OnNext);
    actions.next->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::Key_N)});
    m_WindowKeys.push_back(actions.next);
    control->addSeparator();
    actions.speed = item("速度...(&T)", {}, &TransportCommands::OnSpeed);
    actions.transpose = item("移調...(&K)", {}, &TransportCommands::OnTranspose);
    actions.volume = item("音量...(&V)", {}, &TransportCommands::OnVolume);
    actions.repeat = item("リピート(&R)", {}, &TransportCommands::OnRepeat);
    actions.repeat->setCheckable(true);
    // Repeating the whole list and repeating one song exclude each other;
    // with neither checked the list plays once.
    actions.repeatList = control->addAction(QString::fromUtf8("全曲リピート(&L)"));
    actions.repeatList->setCheckable(true);
    // The exclusion uses no action group. RefreshTransport rewrites both checks from the
    // transport's state right after, so it clears the other item.
    connect(actions.repeatList, &QAction::triggered, this, [this](bool on) {
        m_Transport.SetLoop(on ? LoopMode::Playlist : LoopMode::None);
        RefreshTransport();
    });
    actions.shuffle = control->addAction(QString::fromUtf8("シャッフル(&U)"));
    actions.shuffle->setCheckable(true);
    connect(actions.shuffle, &QAction::triggered, this, [this](bool on) {
        m_Transport.SetShuffle(on);
        RefreshTransport();
    });
    actions.section = control->addAction(QString::fromUtf8("区間リピート(&G)"));
    actions.section->setCheckable(true);
    connect(actions.section, &QAction::triggered, this, [this](bool on) {
        m_Commands.SetSectionLoop(on);
        RefreshTransport();
    });
    // The check follows SectionLoops() in RefreshTransport, and the item stays greyed until a
    // section has been chosen.
    KeepKey(actions.section, QKeySequence(Qt::CTRL | Qt::Key_B));
}

// The key works while the menu is closed, and from the song view and the
// playlist too (see AddWindowKeys).
void CTamselDlg::KeepKey(QAction* action, const QKeySequence& key)
{
    // The action itself, not a copy, is added to the dialog and to every window in m_WindowKeys,
    // so its enabled and checked states are shared by all of them.
    action->setShortcut(key);
    addAction(action);
    m_WindowKeys.push_back(action);
}

void CTamselDlg::KeyFor(QAction* item, const QKeySequence& key)
{
    // A separate action with no text carries the key and forwards to the item's trigger. Because
    // it sits in no menu, the item shows no shortcut.
    auto* action = new QAction(this);
    action->setShortcut(key);
    connect(action, &QAction::triggered, item, &QAction::trigger);
    addAction(action);
    m_WindowKeys.push_back(action);
}

void CTamselDlg::AddWindowKeys(QWidget& window) const
{
    // Each push to m_WindowKeys happens while the constructor builds the menus, before either
    // window exists, so each window gets the full list when it is created.
    for (QAction* action : m_WindowKeys) window.addAction(action);
}

void CTamselDlg::BuildFields()
{
    // The height is 123 + TransportRow::kHeight + 2 units. The row starts at 121 and ends at 121 +
    // kHeight, which leaves 4 units of the client below it.
    const DialogUnits units(font());
    auto* client = new QWidget(this);
    // The song's fields take 123 units; the transport row adds its own below.
    client->setFixedSize(units.Size(206, 123 + TransportRow::kHeight + 2));

    const auto label = [&](const char* text, QRect rect) {
        auto* widget = new QLabel(QString::fromUtf8(text), client);
        widget->setGeometry(rect);
        widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    };
    const auto line = [&](const char* name, QRect rect) {
        auto* field = new QLineEdit(client);
        field->setObjectName(name);
        field->setReadOnly(true);
        field->setGeometry(rect);
        return field;
    };

    // Created in tab order: title, copyright, comment.
    label("曲名", units.Rect(4, 8, 28, 12));
    m_TitleField = line("titleField", units.Rect(32, 8, 168, 12));
    label("著作権", units.Rect(4, 24, 28, 12));
    m_CopyRightField = line("copyrightField", units.Rect(32, 24, 168, 12));
    m_CommentField = new QPlainTextEdit(client);
    m_CommentField->setObjectName("commentField");
    m_CommentField->setReadOnly(true);
    m_CommentField->setTabChangesFocus(true);  // Tab goes on to the slider and the buttons
    m_CommentField->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_CommentField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_CommentField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_CommentField->setGeometry(units.Rect(32, 44, 168, 72));
    label("コメント", units.Rect(4, 44, 28, 12));
    // The fields get the filter so that while a transport item is enabled, its key goes to the
    // item instead of moving the field's cursor.
    for (QWidget* field : std::initializer_list<QWidget*>{m_TitleField, m_CopyRightField, m_CommentField})
        field->installEventFilter(this);

    m_TransportRow = new TransportRow(units, client);
    m_TransportRow->setGeometry(units.Rect(0, 121, 206, TransportRow::kHeight));
    // The filter lets Space press the focused button rather than pause or resume playback.
    for (QToolButton* button : m_TransportRow->findChildren<QToolButton*>()) button->installEventFilter(this);
    // A seek from the row's slider goes to the transport, followed by a refresh so the row shows
    // the new position at once.
    m_TransportRow->SetSeekHandler([this](std::chrono::nanoseconds time) {
        m_Transport.SeekTo(time);
        RefreshTransport();
    });
    const auto command = [this](void (TransportCommands::*handler)()) {
        return [this, handler] {
            (m_Transport.*handler)();
            RefreshTransport();
        };
    };
    m_TransportRow->SetButtonHandlers({command(&TransportCommands::OnPrevious),
                                       command(&TransportCommands::OnPlayPause), command(&TransportCommands::OnStop),
                                       command(&TransportCommands::OnNext)});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(m_MenuBar);
    layout->addWidget(client);
    // The fixed-size constraint makes the window take the client's fixed size plus the menu bar,
    // so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_TitleField->setFocus();
    // A double click on the title opens the song view.
    m_TitleField->installEventFilter(this);
}

void CTamselDlg::ShowSongTexts(const std::u16string& title, const std::u16string& copyright,
                               const std::u16string& comment)
{
    m_TitleField->setText(ToQString(title));
    m_TitleField->setCursorPosition(0);
    m_CopyRightField->setText(ToQString(copyright));
    m_CopyRightField->setCursorPosition(0);
    m_CommentField->setPlainText(ToQString(comment));
    // The song view is updated only once it exists, because ShowSongInView uses m_SongView without
    // checking it.
    if (m_SongView != nullptr) ShowSongInView();
}

void CTamselDlg::BuildViewMenu()
{
    QMenu* view = m_MenuBar->addMenu(QString::fromUtf8("表示(&V)"));
    QAction* songView = view->addAction(QString::fromUtf8("ソングビュー"));
    connect(songView, &QAction::triggered, this, &CTamselDlg::OnSongView);
    KeepKey(songView, QKeySequence(Qt::CTRL | Qt::Key_R));
    QAction* playlist = view->addAction(QString::fromUtf8("プレイリスト"));
    connect(playlist, &QAction::triggered, this, &CTamselDlg::OnPlaylist);
    KeepKey(playlist, QKeySequence(Qt::CTRL | Qt::Key_L));

    // The encoding of the open song's texts and lyrics; its check follows the song.
    QMenu* encodings = view->addMenu(QString::fromUtf8("文字コード(&E)"));
    // The group makes the checks exclusive. The checked item is set from SongTextEncoding each
    // time the menu opens, so a click that fails is not left checked.
    auto* group = new QActionGroup(encodings);
    for (const TextEncoding encoding : AllTextEncodings()) {
        QAction* action = encodings->addAction(QString::fromUtf8(TextEncodingLabel(encoding)));
        action->setCheckable(true);
        action->setActionGroup(group);
        connect(action, &QAction::triggered, this, [this, encoding] { m_Commands.OnTextEncoding(encoding); });
        connect(encodings, &QMenu::aboutToShow, action, [this, action, encoding] {
            action->setChecked(m_Commands.SongTextEncoding() == encoding);
            // The items are greyed for Pellomar songs and while no song path is set.
            action->setEnabled(m_Commands.Kind() != SongKind::Pellomar && !m_Commands.SongPath().empty());
        });
    }
}

void CTamselDlg::OnPlaylist()
{
    // The window is built on first use and then kept, so AddWindowKeys runs once for it.
    if (m_PlaylistWindow == nullptr) {
        m_PlaylistWindow = new PlaylistWindow(m_Commands, [this] { RefreshTransport(); }, this);
        AddWindowKeys(*m_PlaylistWindow);
    }
    m_PlaylistWindow->Refresh();
    // Ctrl+L brings a minimised list back as well as a hidden one.
    m_PlaylistWindow->setWindowState(m_PlaylistWindow->windowState() & ~Qt::WindowMinimized);
    m_PlaylistWindow->show();
    m_PlaylistWindow->raise();
    m_PlaylistWindow->activateWindow();
}

void CTamselDlg::FillRecentMenu()
{
    m_RecentMenu->clear();
    const auto files = m_Commands.RecentFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Numbered for their mnemonics, 1 to 9 and then 0.
        const QString label = QString("&%1 %2").arg((i + 1) % 10).arg(QFile::decodeName(files[i].c_str()));
        QAction* action = m_RecentMenu->addAction(label);
        // The path is copied into the lambda, so it outlives the local list.
        connect(action, &QAction::triggered, this, [this, file = files[i]] { OpenFiles({file}); });
    }
    if (const auto list = m_Commands.LastList()) {
        // The separator appears only when files come before it.
        if (!files.empty()) m_RecentMenu->addSeparator();
        QAction* action = m_RecentMenu->addAction(QString::fromUtf8("前回のプレイリスト(&L)"));
        connect(action, &QAction::triggered, this, [this, file = *list] { OpenFiles({file}); });
    }
    // An empty menu gets one greyed placeholder item, so it still opens with something to show.
    if (m_RecentMenu->isEmpty()) m_RecentMenu->addAction(QString::fromUtf8("(なし)"))->setEnabled(false);
}

void CTamselDlg::OpenFiles(std::vector<std::filesystem::path> files)
{
    m_Commands.OpenFiles(files);
    RefreshTransport();
}

void CTamselDlg::OnSongView()
{
    // The view is built and filled once. After that, new songs reach it through ShowSongTexts.
    if (m_SongView == nullptr) {
        m_SongView = new SongViewWindow(m_Engine, m_Transport, m_Commands.Settings(), this);
        AddWindowKeys(*m_SongView);
        // Choosing bars in the piano roll sets the section in TamselCommands, and the refresh then
        // enables the section-repeat item.
        connect(&m_SongView->Roll(), &PianoRoll::sectionChosen, this, [this](std::uint64_t from, std::uint64_t to) {
            m_Commands.SetSection(TickRange{from, to});
            RefreshTransport();
        });
        ShowSongInView();
    }
    m_SongView->show();
    m_SongView->raise();
    m_SongView->activateWindow();
}

void CTamselDlg::ShowSongInView()
{
    m_SongView->SetSong(m_Commands.Shared(), m_Commands.Kind() == SongKind::Pellomar, m_Commands.ShownTitle(),
                        m_Commands.CopyRight(), m_Commands.SongTextEncoding());
    // A file that did not open leaves the song, and the bars chosen in it.
    m_SongView->Roll().SetSection(m_Commands.Section());
}

void CTamselDlg::done(int result)
{
    // Every way of closing passes here: Exit, the close box, Esc and Enter.
    m_DisplayTimer->stop();
    if (m_Mpris) m_Mpris->Unregister();
    if (m_SongView != nullptr) m_SongView->close();
    if (m_PlaylistWindow != nullptr) m_PlaylistWindow->close();
    m_Commands.TearDown();
    QDialog::done(result);
}

void CTamselDlg::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier. Masking it lets both Enter keys through, while Shift or
    // Ctrl with Enter goes on to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The comment field keeps Enter for itself; elsewhere it closes the window.
        if (focusWidget() != m_CommentField) accept();
        return;
    }
    QDialog::keyPressEvent(event);  // Esc rejects, which closes the window
}

void CTamselDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags that carry no file are left unaccepted, so the cursor shows that no drop is possible.
    if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CTamselDlg::dropEvent(QDropEvent* event)
{
    auto files = DroppedFiles(event->mimeData());
    if (files.empty()) return;
    event->acceptProposedAction();
    // Open once the drop has finished, so that a message box does not keep
    // the dragging program waiting.
    QTimer::singleShot(0, this, [this, files = std::move(files)] { OpenFiles(files); });
}

bool CTamselDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The double click is consumed, so the field does not also select a word.
    if (watched == m_TitleField && event->type() == QEvent::MouseButtonDblClick) {
        OnSongView();
        return true;
    }
    // The read-only fields would keep Home and the arrows for their cursor
    // and Space for scrolling; while a transport item can act, its key goes
    // to the item instead. Greyed items leave the keys to the fields. The
    // menus keep theirs, which move through them and choose items.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A transport button reached with Tab is pressed with Space, as any button.
        if (qobject_cast<QToolButton*>(watched) != nullptr && key->key() == Qt::Key_Space &&
            key->modifiers() == Qt::NoModifier) {
            key->accept();
            return true;
        }
        // Keypad Home or arrows with NumLock off arrive with KeypadModifier. Stripping it makes
        // such a Left match skip-back's plain Qt::Key_Left.
        const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
        const bool inMenus = watched == m_MenuBar || qobject_cast<QMenu*>(watched) != nullptr;
        const TransportActions& actions = m_TransportActions;
        for (const QAction* action : {actions.pauseResume, actions.toStart, actions.skipBack, actions.skipForward,
                                      actions.previous, actions.next}) {
            if (!action->shortcuts().contains(pressed)) continue;
            // Accepting hands the key to the menu as an ordinary press, so it moves through the
            // items instead of acting on playback.
            if (inMenus) {
                key->accept();
                return true;
            }
            // Returning true without accepting keeps the override from the field, so Qt triggers
            // the shortcut. A greyed item falls through, and the field accepts the key for itself.
            if (action->isEnabled()) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CTamselDlg::RefreshTransport()
{
    // Poll runs before Items, so every state read below reflects what Poll found on this tick.
    m_Transport.Poll();
    const TransportItems items = m_Transport.Items();
    const TransportActions& actions = m_TransportActions;
    actions.pauseResume->setEnabled(items.pauseResume);
    for (QAction* action : {actions.toStart, actions.skipBack, actions.skipForward, actions.previous, actions.next})
        action->setEnabled(items.seek);
    for (QAction* action : {actions.speed, actions.transpose, actions.volume, actions.repeat})
        action->setEnabled(items.settings);
    actions.repeat->setChecked(items.repeatChecked);
    actions.repeatList->setChecked(m_Transport.Loop() == LoopMode::Playlist);
    actions.shuffle->setChecked(m_Transport.Shuffle());
    for (QAction* action : {actions.repeatList, actions.shuffle}) action->setEnabled(items.settings);
    // Section repeat also needs a chosen section, not just usable settings.
    actions.section->setEnabled(items.settings && m_Commands.Section().has_value());
    actions.section->setChecked(m_Commands.SectionLoops());
    // An open playlist window is refreshed on every tick, even while hidden.
    if (m_PlaylistWindow != nullptr) m_PlaylistWindow->Refresh();
    m_TransportRow->Show(m_Transport.Display(), items);
    // The title names the SoundFont a song brought while it plays that song.
    const QString title = QString::fromStdU16String(m_Commands.SongSoundFonts().WindowTitle());
    // The title is compared first so it is not set again on every tick.
    if (windowTitle() != title) setWindowTitle(title);
    const int interval = items.running ? kRunningRefreshMs : kIdleRefreshMs;
    if (m_DisplayTimer->interval() != interval) m_DisplayTimer->setInterval(interval);
    if (m_Mpris) m_Mpris->Update();
}

void CTamselDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CTamselDlg::OnExit()
{
    // accept() passes through done(), so Exit also runs the teardown after m_Commands.OnExit.
    m_Commands.OnExit();
    accept();
}

}  // namespace tamsel::app
