/*
 * Turns drag, drop and key input on the playlist view into calls on its Handlers. Drags of this
 * view's own rows become move, dropped local files become add at the row under the pointer, Delete
 * becomes remove and Enter becomes play. Move and add are posted to run after the drop has
 * finished, because the handlers rebuild the rows the drag started from.
 */
#include "app/playlist_tree.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/native_path.h"

namespace tamsel::app {

namespace {

// What a drag of this view's own rows carries.
constexpr const char* kRowsFormat = "application/x-qabstractitemmodeldatalist";

std::vector<std::filesystem::path> DroppedFiles(const QMimeData* data)
{
    // Missing data, or data without URLs, gives no files; any URLs are filtered by LocalFiles.
    if (data == nullptr || !data->hasUrls()) return {};
    return LocalFiles(data->urls());
}

bool CarriesRows(const QMimeData* data) { return data != nullptr && data->hasFormat(kRowsFormat); }

}  // namespace

PlaylistTree::PlaylistTree(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("playlistTree");
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

void PlaylistTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags carrying neither this view's rows nor local files are left unaccepted, so no drop is
    // offered.
    if (CarriesRows(event->mimeData()) || !DroppedFiles(event->mimeData()).empty()) {
        QTreeWidget::dragEnterEvent(event);
        event->acceptProposedAction();
    }
}

void PlaylistTree::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeWidget::dragMoveEvent(event);  // draws the drop indicator
    if (CarriesRows(event->mimeData()) || event->mimeData()->hasUrls()) event->accept();
}

std::size_t PlaylistTree::DropRow(const QDropEvent& event) const
{
    const QModelIndex at = indexAt(event.position().toPoint());
    // Over empty space a drop goes after the last row; over a row's lower half it goes after that
    // row, so the lower half of row 2 gives 3.
    if (!at.isValid()) return static_cast<std::size_t>(topLevelItemCount());
    const QRect rect = visualRect(at);
    const bool below = event.position().y() > rect.center().y();
    return static_cast<std::size_t>(at.row() + (below ? 1 : 0));
}

void PlaylistTree::dropEvent(QDropEvent* event)
{
    const std::size_t row = DropRow(*event);
    // As the view's own drop would end the drag it started.
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    // Copy, never move: a move would have the view take the dragged row out itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (CarriesRows(event->mimeData())) {
        // The moved row is taken from the current index; with no current row, nothing moves.
        const int from = currentIndex().row();
        if (from < 0 || !m_Handlers.move) return;
        // The target is lowered when dropping below the source, because taking the row out shifts
        // the later rows up: from 1 dropped before row 4 gives 3.
        std::size_t to = row > static_cast<std::size_t>(from) ? row - 1 : row;
        // After the drag has ended: the handlers redraw the rows it started from.
        QTimer::singleShot(0, this, [this, from, to] { m_Handlers.move(static_cast<std::size_t>(from), to); });
        return;
    }
    auto files = DroppedFiles(event->mimeData());
    if (files.empty() || !m_Handlers.add) return;
    QTimer::singleShot(0, this, [this, files = std::move(files), row] { m_Handlers.add(files, row); });
}

void PlaylistTree::keyPressEvent(QKeyEvent* event)
{
    // Delete and Return/Enter act only when a current row exists and its handler is set; otherwise
    // the key goes to the tree.
    if (event->key() == Qt::Key_Delete && currentIndex().isValid() && m_Handlers.remove) {
        m_Handlers.remove(static_cast<std::size_t>(currentIndex().row()));
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentIndex().isValid() && m_Handlers.play) {
        m_Handlers.play(static_cast<std::size_t>(currentIndex().row()));
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace tamsel::app
