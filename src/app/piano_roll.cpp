/*
 * Shows a song's notes in a scroll area whose scroll bars mirror m_Scene.view. A fit, zoom, follow
 * or resize writes the view and then pushes it into the scroll bars while m_Updating is set; user
 * scrolling flows back through scrollContentsBy. Painting renders the scene into m_Frame, tints
 * any chosen section on top and copies the image to the viewport. A left press on the ruler either
 * seeks, repeating seekRequested while dragged, or with Shift grows a bar-aligned section that is
 * emitted as sectionChosen on release.
 */
#include "app/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace tamsel::app {

namespace {

// One zoom step: Ctrl+wheel raises it to the number of notches, so a delta of 120 multiplies
// pixels per tick by 1.25, and a delta of 240 by 1.5625.
constexpr double kZoomStep = 1.25;

}  // namespace

PianoRoll::PianoRoll(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("pianoRoll");
    setFocusPolicy(Qt::StrongFocus);
    // Scroll bars are always shown, so the viewport keeps its size when a range becomes empty or
    // non-empty.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent covers the whole viewport with m_Frame, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    m_Scene.view.keyHeight = 8;
    // Middle C near the middle at first.
    m_Scene.view.topPixel = (127 - 84) * m_Scene.view.keyHeight;
}

void PianoRoll::SetSong(const songview::NoteIndex* index, const SongTimeline* timeline)
{
    m_Scene.index = index;
    m_Scene.timeline = timeline;
    m_Bars.valid = false;  // a new song may sit where the old one was
    m_Scene.playTick.reset();
    m_Scene.keysDown.reset();
    m_Section.reset();
    m_Selecting = false;
    m_Fitted = false;
    // The view size is refreshed first so the fit uses the current viewport width; the fit then
    // sets m_Fitted, so later resizes keep the whole song in view.
    UpdateView();
    FitWholeSong();
}

void PianoRoll::SetSilenced(std::bitset<songview::kChannelCount> silenced)
{
    m_Scene.silenced = silenced;
    viewport()->update();
}

void PianoRoll::SetPlayTick(std::optional<std::uint64_t> tick)
{
    // An unchanged tick returns early, skipping the key lookup and a repaint.
    if (tick == m_Scene.playTick) return;
    m_Scene.playTick = tick;
    // Held keys are recomputed with the silenced channels passed in; with no tick or no song, no
    // keys are held.
    m_Scene.keysDown = tick && m_Scene.index ? m_Scene.index->KeysDown(*tick, m_Scene.silenced) : std::bitset<128>{};
    // Following is skipped during a ruler drag so the view does not move under the pointer while
    // seeking; the scroll bars are touched only when the left edge actually moved.
    if (tick && m_Follow && !m_Dragging) {
        const double left = songview::FollowLeftTick(m_Scene.view, *tick);
        if (left != m_Scene.view.leftTick) {
            m_Scene.view.leftTick = left;
            UpdateScrollBars();
        }
    }
    viewport()->update();
}

void PianoRoll::FitWholeSong()
{
    UpdateView();
    const std::uint64_t end = m_Scene.index ? m_Scene.index->EndTick() : 0;
    // At least one pixel is passed, so an empty viewport still gets a zoom; with no song the end
    // passed is 0.
    m_Scene.view.pixelsPerTick = songview::FitPixelsPerTick(end, std::max(1, m_Scene.view.width - 1));
    m_Scene.view.leftTick = 0;
    m_Fitted = true;
    UpdateScrollBars();
    viewport()->update();
}

void PianoRoll::ZoomBy(double factor, std::optional<int> anchorX)
{
    const int anchor = anchorX.value_or(m_Scene.view.width / 2);
    const double zoom = songview::ClampZoom(m_Scene.view.pixelsPerTick * factor);
    // The left tick is worked out before pixelsPerTick changes, since the helper is handed the
    // view still holding the old zoom along with the anchor and the new zoom.
    m_Scene.view.leftTick = songview::LeftTickKeeping(m_Scene.view, anchor, zoom);
    m_Scene.view.pixelsPerTick = zoom;
    // Any zoom leaves the fitted state, so a later resize no longer refits.
    m_Fitted = false;
    UpdateScrollBars();
    viewport()->update();
}

void PianoRoll::UpdateView()
{
    // The keyboard strip and the ruler are taken off the viewport. topPixel is then clamped so the
    // view cannot scroll past the content: for example, 1000 px of content in a 300 px view allows
    // 0 to 700.
    m_Scene.view.width = std::max(0, viewport()->width() - kKeyboardWidth);
    m_Scene.view.height = std::max(0, viewport()->height() - kRulerHeight);
    m_Scene.view.topPixel =
        std::clamp(m_Scene.view.topPixel, 0, std::max(0, m_Scene.view.ContentHeight() - m_Scene.view.height));
}

void PianoRoll::UpdateScrollBars()
{
    // m_Updating stops the setRange and setValue calls below from feeding back through
    // scrollContentsBy and rewriting the view from half-updated bars.
    m_Updating = true;
    const songview::RollView& view = m_Scene.view;
    const double end = m_Scene.index ? static_cast<double>(m_Scene.index->EndTick()) : 0.0;
    // Pixel widths are capped at 2e9 so they fit an int. For example, 1,000,000 ticks at 0.01
    // pixels per tick give 10,000 px, and an 800 px view then gets a range of 0 to 9,200.
    const auto total = static_cast<int>(std::min(end * view.pixelsPerTick, 2e9));
    horizontalScrollBar()->setPageStep(std::max(1, view.width));
    horizontalScrollBar()->setSingleStep(std::max(1, view.width / 10));
    horizontalScrollBar()->setRange(0, std::max(0, total - view.width));
    horizontalScrollBar()->setValue(static_cast<int>(std::min(view.leftTick * view.pixelsPerTick, 2e9)));
    verticalScrollBar()->setPageStep(std::max(1, view.height));
    verticalScrollBar()->setSingleStep(view.keyHeight * 3);
    verticalScrollBar()->setRange(0, std::max(0, view.ContentHeight() - view.height));
    verticalScrollBar()->setValue(view.topPixel);
    m_Updating = false;
}

void PianoRoll::scrollContentsBy(int, int)
{
    // The bar values are read as absolute positions, so dx and dy are not needed; the horizontal
    // value in pixels is turned back into ticks.
    if (m_Updating) return;
    m_Scene.view.leftTick = horizontalScrollBar()->value() / m_Scene.view.pixelsPerTick;
    m_Scene.view.topPixel = verticalScrollBar()->value();
    viewport()->update();
}

void PianoRoll::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateView();
    // A fitted view is refitted to the new width; otherwise zoom and position stay and only the
    // ranges follow.
    if (m_Fitted) {
        FitWholeSong();
    } else {
        UpdateScrollBars();
    }
}

void PianoRoll::paintEvent(QPaintEvent*)
{
    // Drawn into an image of our own first: the bars are written as pixels.
    const QSize size = viewport()->size();
    // The image is reallocated only when the viewport size changes; otherwise each paint redraws
    // the same buffer.
    if (m_Frame.size() != size) m_Frame = QImage(size, QImage::Format_RGB32);
    PaintRoll(m_Frame, m_Scene, m_Bars);
    PaintSection(m_Frame);
    QPainter painter(viewport());
    painter.drawImage(0, 0, m_Frame);
}

void PianoRoll::wheelEvent(QWheelEvent* event)
{
    // Horizontal wheels report only x, so x is used when y is zero.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl zooms around the pointer, measured from the left of the note area and clamped to 0
        // over the keyboard.
        const int x = static_cast<int>(event->position().x()) - kKeyboardWidth;
        ZoomBy(std::pow(kZoomStep, delta / 120.0), std::max(0, x));
        event->accept();
        return;
    }
    // Shift, or a horizontal-only wheel, scrolls sideways by one single step (a tenth of the view)
    // per 120 of delta; a positive delta moves towards the start.
    if ((event->modifiers() & Qt::ShiftModifier) || event->angleDelta().y() == 0) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta * horizontalScrollBar()->singleStep() / 120);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PianoRoll::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        ZoomBy(kZoomStep);
        return;
    case Qt::Key_Minus:
        ZoomBy(1 / kZoomStep);
        return;
    case Qt::Key_Home:
        FitWholeSong();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void PianoRoll::SetSection(std::optional<TickRange> section)
{
    m_Section = section;
    viewport()->update();
}

std::uint64_t PianoRoll::TickAtX(int viewportX) const
{
    // The x is clamped into the note area, so a press over the keyboard maps to its left edge; the
    // tick is capped at the song's end when a song is set.
    const int x = std::clamp(viewportX - kKeyboardWidth, 0, std::max(0, m_Scene.view.width - 1));
    std::uint64_t tick = m_Scene.view.TickAt(x);
    if (m_Scene.index) tick = std::min(tick, m_Scene.index->EndTick());
    return tick;
}

void PianoRoll::SeekAt(int viewportX) { emit seekRequested(TickAtX(viewportX)); }

void PianoRoll::SelectTo(int viewportX)
{
    // Without a timeline no bars are known, so the section stays as it was.
    if (m_Scene.timeline == nullptr) return;
    m_Section = BarsBetween(*m_Scene.timeline, m_SelectAnchor, TickAtX(viewportX));
    viewport()->update();
}

// The chosen bars, tinted over the ruler and the notes.
void PianoRoll::PaintSection(QImage& frame) const
{
    if (!m_Section) return;
    const songview::RollView& view = m_Scene.view;
    // The edges are widened outwards to whole pixels and clipped to the note area and the frame; a
    // section wholly scrolled out leaves to <= from, and nothing is drawn.
    const double left = kKeyboardWidth + view.XAt(static_cast<double>(m_Section->from));
    const double right = kKeyboardWidth + view.XAt(static_cast<double>(m_Section->to));
    const int from = std::max(kKeyboardWidth, static_cast<int>(std::floor(left)));
    const int to = std::min(frame.width(), static_cast<int>(std::ceil(right)));
    if (to <= from) return;
    QPainter painter(&frame);
    // A faint tint goes over the whole height and a stronger one over the ruler, with lines on the
    // first and last covered columns.
    painter.fillRect(QRect(from, 0, to - from, frame.height()), QColor(255, 190, 60, 60));
    painter.fillRect(QRect(from, 0, to - from, kRulerHeight), QColor(255, 160, 0, 150));
    painter.setPen(QColor(230, 120, 0));
    painter.drawLine(from, 0, from, frame.height() - 1);
    painter.drawLine(to - 1, 0, to - 1, frame.height() - 1);
}

void PianoRoll::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only a left press on the ruler, right of the keyboard, is handled here; everything else goes
    // to the scroll area.
    if (event->button() == Qt::LeftButton && at.y() < kRulerHeight && at.x() >= kKeyboardWidth) {
        if (event->modifiers() & Qt::ShiftModifier) {
            // Shift starts a selection anchored at the pressed tick; otherwise a seek drag starts
            // and seeks at once.
            m_Selecting = true;
            m_SelectAnchor = TickAtX(at.x());
            SelectTo(at.x());
        } else {
            m_Dragging = true;
            SeekAt(at.x());
        }
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PianoRoll::mouseMoveEvent(QMouseEvent* event)
{
    const bool held = (event->buttons() & Qt::LeftButton) != 0;
    if (m_Selecting && held) {
        SelectTo(event->position().toPoint().x());
        return;
    }
    if (m_Dragging && held) {
        SeekAt(event->position().toPoint().x());
        return;
    }
    // A move with the button no longer held ends a seek drag, even if the release went elsewhere.
    m_Dragging = false;
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PianoRoll::mouseReleaseEvent(QMouseEvent* event)
{
    m_Dragging = false;
    // std::exchange both tests and ends the selection; the section is emitted only if one was
    // made, which needs a timeline.
    if (std::exchange(m_Selecting, false) && m_Section) {
        SelectTo(event->position().toPoint().x());
        emit sectionChosen(m_Section->from, m_Section->to);
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

}  // namespace tamsel::app
