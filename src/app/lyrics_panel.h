#pragma once

#include <cstdint>
#include <optional>

#include <QAbstractScrollArea>

#include "app/lyric_rows.h"
#include "songview/lyrics.h"

namespace tamsel::app {

// The lyrics as lines, each wrapped to the panel's width: the line being
// sung highlighted, its sung part coloured; a click on a line asks for a
// seek to its start. Only the rows in view are drawn.
class LyricsPanel final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit LyricsPanel(QWidget* parent = nullptr);

    // `lyrics` stays the caller's.
    void SetLyrics(const songview::Lyrics* lyrics);
    void SetPlayTick(std::optional<std::uint64_t> tick);

    // Where the lines stand at the present width, from the top of the text.
    [[nodiscard]] const songview::LyricsLayout& Layout();
    // How many times the lyrics were broken into rows.
    [[nodiscard]] std::size_t WrapCount() const noexcept { return m_Rows.WrapCount(); }

signals:
    void seekRequested(std::uint64_t tick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Breaks the lines anew if the width changed since.
    void Wrap();
    void UpdateScrollBar();
    // Scrolls so that the row being sung stands a third of the way down.
    void ScrollToSungRow(std::size_t line, bool always);

    const songview::Lyrics* m_Lyrics = nullptr;
    LyricRows m_Rows;
    const LyricRows::Wrapped* m_Wrapped = nullptr;
    songview::LyricsLayout m_Layout;
    std::optional<std::uint64_t> m_Tick;
    std::optional<std::size_t> m_Line;
};

}  // namespace tamsel::app
