/*
 * Builds and runs the song view: a toolbar, then the piano roll on the left and the channel list
 * over the lyrics on the right, laid out in splitters. SetSong hands the shared song's notes,
 * timeline and lyrics to the views, resets the channel mix and refills the list. Ticking mute or
 * solo edits the transport's mix and passes the silenced channels to the roll. While the window is
 * shown, a 33 ms timer feeds the engine's position to the roll and lyrics, and seeks from either
 * go to the transport as a time. Geometry is restored on the first show, pulled back onto a screen
 * when needed, and saved on every hide.
 */
#include "app/song_view_window.h"

#include "app/logic/song_view_texts.h"
#include "app/logic/song_view_transport.h"
#include "songfile/shared_song.h"

#include <algorithm>

#include <QAction>
#include <QByteArray>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_icon.h"
#include "app/lyrics_panel.h"
#include "app/piano_roll.h"
#include "io/file.h"
#include "playback/playback_engine.h"
#include "settings/user_settings.h"

namespace tamsel::app {

namespace {

// The buttons come before the instrument, whose long names take what is left.
enum Column { kName, kMute, kSolo, kNotes, kInstrument };

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Whether enough of `frame` shows on some screen to see the window and take
// hold of its title bar: a sliver at a corner does not count.
bool ShowsOnAScreen(const QRect& frame)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect available = screen->availableGeometry();
        const QRect shown = frame.intersected(available);
        // Passes only if one screen shows at least 100 by 50 pixels of the frame (or all of it, if
        // the frame is smaller) and the top is at most 8 pixels above that screen's usable top, so
        // the title bar stays reachable. A 960 by 600 frame with only 80 pixels across on any
        // screen fails.
        if (shown.width() >= std::min(100, frame.width()) && shown.height() >= std::min(50, frame.height()) &&
            frame.top() >= available.top() - 8)
            return true;
    }
    return false;
}

}  // namespace

SongViewWindow::SongViewWindow(const PlaybackEngine& engine, SongViewTransport& transport, SettingsStore& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_Engine(engine), m_Transport(transport), m_Settings(settings)
{
    setObjectName("songView");
    // The title before any song is set.
    setWindowTitle(ToQString(SongViewTitle({}, {}, false)));
    setWindowIcon(AppIcon());

    m_Roll = new PianoRoll(this);
    m_Lyrics = new LyricsPanel(this);
    m_Channels = new QTreeWidget(this);
    m_Channels->setObjectName("channelList");
    m_Channels->setRootIsDecorated(false);
    m_Channels->setHeaderLabels({QString::fromUtf8("チャンネル"), QString::fromUtf8("ミュート"),
                                 QString::fromUtf8("ソロ"), QString::fromUtf8("ノート数"),
                                 QString::fromUtf8("楽器")});
    // Columns fit their contents, and the last one, the instrument, stretches to take the rest.
    m_Channels->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_Channels->header()->setStretchLastSection(true);
    connect(m_Channels, &QTreeWidget::itemChanged, this, &SongViewWindow::OnChannelItemChanged);

    auto* side = new QSplitter(Qt::Vertical, this);
    side->addWidget(m_Channels);
    side->addWidget(m_Lyrics);
    side->setStretchFactor(0, 1);
    side->setStretchFactor(1, 1);
    m_Main = new QSplitter(Qt::Horizontal, this);
    m_Main->addWidget(m_Roll);
    m_Main->addWidget(side);
    m_Main->setStretchFactor(0, 3);
    m_Main->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // BuildTools adds the toolbar to this layout through layout(), so it must run after the layout
    // exists. Running it before the splitter is added puts the toolbar on top.
    BuildTools();
    layout->addWidget(m_Main, 1);
    resize(960, 600);

    connect(m_Roll, &PianoRoll::seekRequested, this, &SongViewWindow::SeekTo);
    connect(m_Lyrics, &LyricsPanel::seekRequested, this, &SongViewWindow::SeekTo);
    m_Timer = new QTimer(this);
    // About 30 refreshes a second. The timer is started in showEvent and stopped in hideEvent, so
    // a hidden window does not poll.
    m_Timer->setInterval(33);
    connect(m_Timer, &QTimer::timeout, this, &SongViewWindow::Refresh);
}

SongViewWindow::~SongViewWindow() = default;

void SongViewWindow::BuildTools()
{
    auto* tools = new QToolBar(this);
    tools->setObjectName("songViewTools");
    // Each shortcut works anywhere in this window. Each handler is connected with this window as
    // context, so the connection ends with the window.
    const auto add = [&](const char* text, const QKeySequence& key, auto handler) {
        QAction* action = tools->addAction(QString::fromUtf8(text));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    add("全体表示", QKeySequence(Qt::CTRL | Qt::Key_0), [this] { m_Roll->FitWholeSong(); });
    add("拡大", QKeySequence::ZoomIn, [this] { m_Roll->ZoomBy(1.5); });
    add("縮小", QKeySequence::ZoomOut, [this] { m_Roll->ZoomBy(1 / 1.5); });
    // This handler takes the triggered signal's checked state.
    m_Follow = add("再生位置に追従", QKeySequence(Qt::Key_F), [this](bool on) { m_Roll->SetFollow(on); });
    m_Follow->setCheckable(true);
    m_Follow->setChecked(true);
    static_cast<QVBoxLayout*>(layout())->addWidget(tools);
}

void SongViewWindow::SetSong(std::shared_ptr<const SharedSong> song, bool pellomar, const std::u16string& title,
                             const std::u16string& builder, TextEncoding encoding)
{
    // The window holds the shared pointer because the roll gets raw pointers into it, which stay
    // valid while m_Song keeps this song.
    m_Song = std::move(song);
    m_LyricLines = songview::ExtractLyrics(m_Song->Model(), encoding);
    m_Roll->SetSong(&m_Song->Notes(), &m_Song->Timeline());
    // The panel gets a pointer to the member, and it is hidden when the song has no lyric lines.
    m_Lyrics->SetLyrics(&m_LyricLines);
    m_Lyrics->setVisible(!m_LyricLines.lines.empty());
    setWindowTitle(ToQString(SongViewTitle(title, builder, pellomar)));
    // A new song starts with every channel sounding.
    m_Transport.SetChannelMix({});
    // The list is filled after the reset, so its unticked boxes match the empty mix. ApplyMix
    // passes that mix to the roll, and Refresh places the playhead now rather than at the next
    // timer tick.
    FillChannels(pellomar);
    ApplyMix();
    Refresh();
}

void SongViewWindow::FillChannels(bool pellomar)
{
    // Set while building, so the itemChanged signals raised by setting texts and check states are
    // ignored by OnChannelItemChanged.
    m_Filling = true;
    m_Channels->clear();
    for (const songview::ChannelRow& row : songview::ChannelRows(m_Song->Notes(), pellomar)) {
        auto* item = new QTreeWidgetItem(m_Channels);
        item->setText(kName, QString::fromStdString(ChannelName(row)));
        item->setText(kInstrument, QString::fromStdString(InstrumentName(row)));
        item->setText(kNotes, QString::number(row.noteCount));
        item->setTextAlignment(kNotes, Qt::AlignRight | Qt::AlignVCenter);
        item->setCheckState(kMute, Qt::Unchecked);
        item->setCheckState(kSolo, Qt::Unchecked);
        // The channel number is stored on the name column, so the handler can find it whatever the
        // row order.
        item->setData(kName, Qt::UserRole, row.channel);
        if (!row.HasNotes()) {
            // Greyed: there is nothing of its own to hear, mute or solo.
            item->setDisabled(true);
            item->setToolTip(kName, QString::fromUtf8("このチャンネルにはノートがありません"));
        }
    }
    m_Filling = false;
}

void SongViewWindow::OnChannelItemChanged(QTreeWidgetItem* item, int column)
{
    // Only the mute and solo boxes change the mix.
    if (m_Filling || (column != kMute && column != kSolo)) return;
    const int channel = item->data(kName, Qt::UserRole).toInt();
    const bool on = item->checkState(column) == Qt::Checked;
    // Copies the transport's mix, changes one bit and hands it back; ticking solo on channel 9
    // sets bit 9 of mix.solo.
    songview::ChannelMix mix = m_Transport.Mix();
    (column == kMute ? mix.mute : mix.solo).set(static_cast<std::size_t>(channel), on);
    m_Transport.SetChannelMix(mix);
    ApplyMix();
}

const songview::ChannelMix& SongViewWindow::Mix() const noexcept { return m_Transport.Mix(); }

void SongViewWindow::ApplyMix() { m_Roll->SetSilenced(m_Transport.Mix().Silenced()); }

void SongViewWindow::SeekTo(std::uint64_t tick)
{
    // The tick is turned into a time through the current song's timeline before it goes to the
    // transport.
    m_Transport.SeekTo(m_Song->Timeline().TimeAt(tick));
    Refresh();
}

void SongViewWindow::Refresh()
{
    const auto position = m_Engine.Position();
    // When there is no position, std::nullopt goes on to both views.
    const std::optional<std::uint64_t> tick = position ? std::optional(position->tick) : std::nullopt;
    m_Roll->SetPlayTick(tick);
    m_Lyrics->SetPlayTick(tick);
}

void SongViewWindow::showEvent(QShowEvent* event)
{
    // Restored only on the first show; later shows keep where the window was left.
    if (!m_GeometryRestored) RestoreGeometry();
    m_Timer->start();
    QWidget::showEvent(event);
}

void SongViewWindow::hideEvent(QHideEvent* event)
{
    m_Timer->stop();
    // Saved on every hide, so the place last left is the one kept.
    SaveGeometry();
    QWidget::hideEvent(event);
}

void SongViewWindow::RestoreGeometry()
{
    m_GeometryRestored = true;
    const auto saved = m_Settings.Current().Get(UserSettings::kSongViewGeometry);
    // Stored as base64 text; when nothing is saved, the size set in the constructor stays.
    if (saved) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    KeepOnScreen();
}

void SongViewWindow::KeepOnScreen()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr || ShowsOnAScreen(frameGeometry())) return;
    // A place on a screen that is gone: the nearest one wholly on the primary screen.
    const QRect available = primary->availableGeometry();
    // The frame margins are the gaps between the outer frame and the client area on each side,
    // taken from the title bar and borders.
    const QMargins frame(x() - frameGeometry().x(), y() - frameGeometry().y(), frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    // The client size shrinks to fit the usable area less the frame, then the frame's top-left is
    // clamped so all of it lies inside. With 1920 usable pixels and a 980-pixel frame, left is
    // held between 0 and 940.
    const QSize size = this->size().boundedTo(available.size().shrunkBy(frame));
    resize(size);
    const QSize outer = size.grownBy(frame);
    const int left = std::clamp(frameGeometry().x(), available.left(), available.left() + available.width() - outer.width());
    const int top = std::clamp(frameGeometry().y(), available.top(), available.top() + available.height() - outer.height());
    move(left, top);
}

void SongViewWindow::SaveGeometry()
{
    // Works on a copy of the current settings with only the geometry changed; only a FileError is
    // caught.
    try {
        UserSettings settings = m_Settings.Current();
        settings.Set(UserSettings::kSongViewGeometry, saveGeometry().toBase64().toStdString());
        m_Settings.Save(settings);
    } catch (const FileError&) {
        // A place not remembered is no reason to trouble the user.
    }
}

}  // namespace tamsel::app
