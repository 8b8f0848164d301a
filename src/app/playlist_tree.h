#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QTreeWidget>

namespace tamsel::app {

// The playlist window's list: a drag moves a row, files dropped from
// elsewhere are added where they fall, Delete removes the current row. It
// changes no row itself; it tells its handlers, and the window redraws.
class PlaylistTree final : public QTreeWidget {
    Q_OBJECT

public:
    struct Handlers {
        std::function<void(std::size_t from, std::size_t to)> move;
        std::function<void(std::vector<std::filesystem::path> files, std::size_t at)> add;
        std::function<void(std::size_t row)> remove;
        std::function<void(std::size_t row)> play;  // Enter on a row
    };

    explicit PlaylistTree(QWidget* parent = nullptr);
    void SetHandlers(Handlers handlers) { m_Handlers = std::move(handlers); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The row a drop at `event`'s place goes before.
    [[nodiscard]] std::size_t DropRow(const QDropEvent& event) const;

    Handlers m_Handlers;
};

}  // namespace tamsel::app
