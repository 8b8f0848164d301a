#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include <QAbstractScrollArea>
#include <QImage>

#include "app/logic/song_loops.h"
#include "app/roll_painter.h"

namespace tamsel::app {

// The piano roll: ruler, keyboard and notes, scrolled by its scroll bars and
// the wheel, zoomed by Ctrl+wheel and keys. A click or drag on the ruler asks
// for a seek; the owner answers by moving the playhead.
class PianoRoll final : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit PianoRoll(QWidget* parent = nullptr);

    // The song to show; both stay the caller's and must outlive their use here.
    void SetSong(const songview::NoteIndex* index, const SongTimeline* timeline);
    void SetSilenced(std::bitset<songview::kChannelCount> silenced);
    // The playhead, or nothing when no song is held by playback.
    void SetPlayTick(std::optional<std::uint64_t> tick);
    void SetFollow(bool follow) { m_Follow = follow; }

    void FitWholeSong();
    void ZoomBy(double factor, std::optional<int> anchorX = std::nullopt);

    [[nodiscard]] const RollScene& Scene() const noexcept { return m_Scene; }
    // The bars a Shift-drag on the ruler chose, for the A-B loop; a new song has none.
    [[nodiscard]] const std::optional<TickRange>& Section() const noexcept { return m_Section; }
    void SetSection(std::optional<TickRange> section);

signals:
    void seekRequested(std::uint64_t tick);
    // A Shift-drag on the ruler has ended on this stretch of whole bars.
    void sectionChosen(std::uint64_t fromTick, std::uint64_t toTick);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateView();
    void UpdateScrollBars();
    void SeekAt(int viewportX);
    [[nodiscard]] std::uint64_t TickAtX(int viewportX) const;
    void SelectTo(int viewportX);
    void PaintSection(QImage& frame) const;

    RollScene m_Scene;
    RollBarCache m_Bars;
    QImage m_Frame;
    bool m_Follow = true;
    bool m_Dragging = false;
    bool m_Selecting = false;
    std::uint64_t m_SelectAnchor = 0;
    std::optional<TickRange> m_Section;
    bool m_Fitted = false;
    bool m_Updating = false;
};

}  // namespace tamsel::app
