#pragma once

#include <cstdint>
#include <optional>

#include <QAbstractScrollArea>

#include "songview/lyrics.h"

namespace tamsel::app {

// The lyrics as lines: the line being sung highlighted, its sung part
// coloured; a click on a line asks for a seek to its start.
class LyricsPanel final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LyricsPanel(QWidget* parent = nullptr);

    // `lyrics` stays the caller's.
    void SetLyrics(const songview::Lyrics* lyrics);
    void SetPlayTick(std::optional<std::uint64_t> tick);

signals:
    void seekRequested(std::uint64_t tick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void UpdateScrollBar();

    const songview::Lyrics* m_Lyrics = nullptr;
    songview::LyricsLayout m_Layout;
    std::optional<std::uint64_t> m_Tick;
    std::optional<std::size_t> m_Line;
};

}  // namespace tamsel::app
