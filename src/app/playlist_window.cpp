/*
 * Keeps a tree of playlist rows in step with TamselCommands. Each edit goes through Run, which
 * calls the command, then Refresh, then the owner's callback. Refresh rebuilds every row when the
 * list revision has changed, and only restyles the rows when the current entry moved. Rebuild
 * starts a background reader whose per-song facts are posted back to this thread, stored in
 * m_Facts by path and shown by redrawing each row with that path.
 */
#include "app/playlist_window.h"

#include <utility>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include "app/logic/tamsel_commands.h"
#include "app/playlist_tree.h"

namespace tamsel::app {

namespace {

enum Column { kTitleColumn, kLengthColumn };

QString ToQString(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PlaylistWindow::PlaylistWindow(TamselCommands& commands, std::function<void()> afterCommand, QWidget* parent)
    : QWidget(parent, Qt::Window), m_Commands(commands), m_AfterCommand(std::move(afterCommand))
{
    setObjectName("PlaylistWindow");
    setWindowTitle(QString::fromUtf8("プレイリスト"));
    resize(420, 360);
    m_Tree = new PlaylistTree(this);
    m_Tree->setHeaderLabels({QString::fromUtf8("曲名"), QString::fromUtf8("長さ")});
    m_Tree->header()->setStretchLastSection(false);
    m_Tree->header()->setSectionResizeMode(kTitleColumn, QHeaderView::Stretch);
    // Sized once: sizing to the contents would measure every row at each change.
    m_Tree->header()->setSectionResizeMode(kLengthColumn, QHeaderView::Fixed);
    // Wide enough for an eight-character time such as 00:00:00, plus 16 pixels of margin.
    m_Tree->header()->resizeSection(kLengthColumn, m_Tree->fontMetrics().horizontalAdvance("00:00:00") + 16);
    // Every handler goes through Run, so the rows and the main window refresh after each edit.
    m_Tree->SetHandlers({
        [this](std::size_t from, std::size_t to) { Run([&] { m_Commands.MoveEntry(from, to); }); },
        [this](const std::vector<std::filesystem::path>& files, std::size_t at) {
            Run([&] { m_Commands.AddFiles(files, at); });
        },
        [this](std::size_t row) { Run([&] { m_Commands.RemoveEntry(row); }); },
        [this](std::size_t row) { Run([&] { m_Commands.PlayEntry(row); }); },
    });
    connect(m_Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_Tree->indexOfTopLevelItem(item);
        // Items not in the tree give -1 and are ignored.
        if (row >= 0) Run([&] { m_Commands.PlayEntry(static_cast<std::size_t>(row)); });
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_Tree);
    Refresh();
}

PlaylistWindow::~PlaylistWindow() = default;

void PlaylistWindow::Run(const std::function<void()>& command)
{
    // Refresh comes before the callback, so this window's rows are current when the owner
    // refreshes.
    command();
    Refresh();
    if (m_AfterCommand) m_AfterCommand();
}

void PlaylistWindow::Refresh()
{
    // m_Revision starts empty, so the first Refresh always rebuilds.
    if (m_Revision != m_Commands.ListRevision()) {
        Rebuild();
        return;
    }
    // The list moved on, or stepped over songs that do not open: every row's
    // mark and grey may have changed.
    if (m_Current != m_Commands.List().Current()) {
        m_Current = m_Commands.List().Current();
        for (int row = 0; row < m_Tree->topLevelItemCount(); ++row) ShowRow(row);
    }
}

void PlaylistWindow::Rebuild()
{
    m_Revision = m_Commands.ListRevision();
    m_Current = m_Commands.List().Current();
    // The current row number is kept across the rebuild and restored if the new list still has
    // that row.
    const int keep = m_Tree->currentIndex().row();
    m_Tree->clear();
    QList<QTreeWidgetItem*> items;
    const std::size_t count = m_Commands.List().Size();
    items.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem;
        // Without ItemIsDropEnabled the rows are not drop targets themselves, so drops land
        // between rows.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled);
        item->setTextAlignment(kLengthColumn, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    // All items are added in one call.
    m_Tree->addTopLevelItems(items);
    for (int row = 0; row < m_Tree->topLevelItemCount(); ++row) ShowRow(row);
    if (keep >= 0 && keep < m_Tree->topLevelItemCount()) m_Tree->setCurrentItem(m_Tree->topLevelItem(keep));
    // Reading restarts for the new list; facts already held in m_Facts are reused rather than read
    // again.
    StartReading();
}

void PlaylistWindow::ShowRow(int row)
{
    const auto& entries = m_Commands.List().Entries();
    QTreeWidgetItem* item = m_Tree->topLevelItem(row);
    // Rows out of range of either the tree or the list are skipped.
    if (item == nullptr || static_cast<std::size_t>(row) >= entries.size()) return;
    const PlaylistEntry& entry = entries[static_cast<std::size_t>(row)];
    const auto found = m_Facts.find(entry.path);
    const PlaylistRow shown =
        DescribeEntry(entry, found == m_Facts.end() ? std::nullopt : std::make_optional(found->second),
                      m_Current == static_cast<std::size_t>(row), m_Commands.IsUnplayable(entry.path));
    item->setText(kTitleColumn, ToQString(shown.title));
    item->setText(kLengthColumn, QString::fromStdString(shown.length));
    item->setIcon(kTitleColumn, shown.playing ? style()->standardIcon(QStyle::SP_MediaPlay) : QIcon());
    QFont font = m_Tree->font();
    font.setBold(shown.playing);
    // Greyed rows take the palette's Disabled text brush, and the others take the Active one.
    const QBrush text = palette().brush(shown.greyed ? QPalette::Disabled : QPalette::Active, QPalette::Text);
    for (const int column : {kTitleColumn, kLengthColumn}) {
        item->setFont(column, font);
        item->setForeground(column, text);
    }
}

// Reads, one after another, the songs not read yet; each result comes back
// to this window's thread. A new list stops the reading of the old.
void PlaylistWindow::StartReading()
{
    std::vector<std::filesystem::path> unread;
    // m_Pending is refilled from scratch; a path listed twice is queued once, because insert
    // reports the duplicate.
    m_Pending.clear();
    for (const PlaylistEntry& entry : m_Commands.List().Entries())
        if (!m_Facts.contains(entry.path) && m_Pending.insert(entry.path).second) unread.push_back(entry.path);
    // The old reader is stopped and waited for before a new one starts; the join waits out any
    // song it is reading.
    if (m_Reader.joinable()) {
        m_Reader.request_stop();
        m_Reader.join();
    }
    if (unread.empty()) return;
    m_Reader = std::jthread([this, songs = std::move(unread)](std::stop_token stop) {
        for (const auto& song : songs) {
            // Stop is checked only between songs, so a request takes effect after the current read
            // ends.
            if (stop.stop_requested()) return;
            SongFacts facts = ReadSongFacts(song);
            // Queued to this object, so OnFacts runs on the window's thread; song and facts are
            // carried in the call's own copies.
            QMetaObject::invokeMethod(this, [this, song, facts = std::move(facts)] { OnFacts(song, facts); },
                                      Qt::QueuedConnection);
        }
    });
}

void PlaylistWindow::OnFacts(const std::filesystem::path& song, const SongFacts& facts)
{
    // Facts are stored by path, so a song in several rows is read once and shown in each of them.
    m_Facts.insert_or_assign(song, facts);
    m_Pending.erase(song);
    const auto& entries = m_Commands.List().Entries();
    for (std::size_t row = 0; row < entries.size(); ++row)
        if (entries[row].path == song) ShowRow(static_cast<int>(row));
}

}  // namespace tamsel::app
