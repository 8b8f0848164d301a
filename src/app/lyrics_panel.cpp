/*
 * Shows a song's lyric lines in a vertically scrolling panel, wrapped to the viewport width, with
 * the line at the play position highlighted and its sung part drawn in another colour. LyricRows
 * breaks the text into rows for each width, and songview::LyricsLayout turns the row counts into
 * line tops. Wrap rebuilds both only when the width changes, and every scroll, paint and click
 * path calls it first. SetPlayTick follows playback and scrolls the sung row into view, and a left
 * click emits seekRequested with the clicked line's start tick. The lyrics are held by pointer,
 * not copied.
 */
#include "app/lyrics_panel.h"

#include <algorithm>
#include <climits>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tamsel::app {

namespace {

constexpr int kMargin = 8;

QFont LargerFont(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 1.3);
    return font;
}

}  // namespace

// m_Rows and the widget both take the enlarged form of the same base font, so the rows are
// measured in the font they are drawn with.
LyricsPanel::LyricsPanel(QWidget* parent) : QAbstractScrollArea(parent), m_Rows(LargerFont(font()))
{
    setObjectName("lyricsPanel");
    setFont(LargerFont(font()));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LyricsPanel::SetLyrics(const songview::Lyrics* lyrics)
{
    m_Lyrics = lyrics;
    m_Rows.Forget();
    // m_Wrapped points into the rows m_Rows kept, which Forget has just cleared, so it must be
    // dropped as well.
    m_Wrapped = nullptr;
    m_Tick.reset();
    // Clearing the tick and the line means the next SetPlayTick is never taken as unchanged, and
    // it scrolls to its line.
    m_Line.reset();
    UpdateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

const songview::LyricsLayout& LyricsPanel::Layout()
{
    Wrap();
    return m_Layout;
}

void LyricsPanel::Wrap()
{
    if (m_Lyrics == nullptr) {
        m_Wrapped = nullptr;
        m_Layout = {};
        return;
    }
    // Leaves room for the margins on both sides; the floor of 1 keeps wrapping valid in a
    // collapsed viewport.
    const int width = std::max(1, viewport()->width() - 2 * kMargin);
    if (m_Wrapped != nullptr && m_Wrapped->width == width) return;
    m_Wrapped = &m_Rows.For(*m_Lyrics, width);
    const int lineHeight = QFontMetrics(font()).height() + 4;
    m_Layout = songview::LyricsLayout(*m_Lyrics, lineHeight, lineHeight / 2, m_Wrapped->rowCounts);
}

void LyricsPanel::SetPlayTick(std::optional<std::uint64_t> tick)
{
    if (tick == m_Tick || m_Lyrics == nullptr) return;
    m_Tick = tick;
    const auto line = tick ? songview::LineAt(*m_Lyrics, *tick) : std::nullopt;
    // Moving to a new line always scrolls to it; within the same line the view scrolls only when
    // the sung row leaves view.
    if (line) ScrollToSungRow(*line, line != m_Line);
    m_Line = line;
    viewport()->update();
}

void LyricsPanel::ScrollToSungRow(std::size_t line, bool always)
{
    Wrap();
    const auto rows = m_Wrapped->Rows(line);
    const std::size_t sung = m_Tick ? m_Lyrics->lines[line].SungLength(*m_Tick) : 0;
    // The first row always starts at 0, so upper_bound searches the later starts and the row
    // before its hit holds the sung offset; starts {0, 12, 25} with sung 14 give row 1.
    const auto row = static_cast<std::int64_t>(std::upper_bound(rows.begin() + 1, rows.end(), sung) - rows.begin() - 1);
    const std::int64_t top = m_Layout.LineTop(line) + row * m_Layout.LineHeight();
    const std::int64_t inView = top + kMargin - verticalScrollBar()->value();
    // Within a long wrapped line the view follows the singing row by row.
    if (!always && inView >= 0 && inView + m_Layout.LineHeight() <= viewport()->height()) return;
    // Puts the sung row a third of the way down the viewport; the clamp keeps the scroll value
    // within an int for very tall content.
    verticalScrollBar()->setValue(static_cast<int>(std::clamp<std::int64_t>(top - viewport()->height() / 3, 0, INT_MAX)));
}

void LyricsPanel::UpdateScrollBar()
{
    Wrap();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_Layout.LineHeight() > 0 ? m_Layout.LineHeight() : 20);
    // The scroll range is the content plus both margins less the visible height; it becomes zero
    // when everything fits.
    const std::int64_t range = m_Layout.ContentHeight() + 2 * kMargin - viewport()->height();
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<std::int64_t>(range, 0, INT_MAX)));
}

void LyricsPanel::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void LyricsPanel::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() != QEvent::FontChange) return;
    // The measured advances and the kept rows belong to the old font, so the cache is rebuilt, and
    // m_Wrapped, which pointed into it, is dropped.
    m_Rows = LyricRows(font());
    m_Wrapped = nullptr;
    UpdateScrollBar();
}

void LyricsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_Lyrics == nullptr) return;
    Wrap();
    // Content coordinates of the viewport's top edge.
    const std::int64_t viewTop = std::int64_t{verticalScrollBar()->value()} - kMargin;
    const int height = viewport()->height();
    const int lineHeight = m_Layout.LineHeight();
    const QFontMetricsF metrics(font());
    // Centres the font's height within the line height and sets the baseline at its ascent below
    // that.
    const double baseline = (lineHeight - metrics.height()) / 2 + metrics.ascent();
    // Starts at the first line that reaches into view and stops at the first one that begins below
    // it.
    for (std::size_t i = m_Layout.FirstLineBelow(viewTop); i < m_Layout.LineCount(); ++i) {
        const std::int64_t top = m_Layout.LineTop(i) - viewTop;
        if (top >= height) break;
        const bool current = m_Line == i;
        if (current) {
            // Only the part in view: a long line's full height overflows the painter's int coordinates.
            const auto y0 = static_cast<int>(std::max<std::int64_t>(top, -1));
            const auto y1 = static_cast<int>(std::min<std::int64_t>(m_Layout.LineBottom(i) - viewTop, height + 1));
            painter.fillRect(QRect(kMargin - 4, y0, viewport()->width() - 2 * kMargin + 8, y1 - y0), QColor(255, 244, 200));
        }
        const songview::LyricLine& line = m_Lyrics->lines[i];
        const std::size_t sung = current && m_Tick ? line.SungLength(*m_Tick) : 0;
        const auto rows = m_Wrapped->Rows(i);
        // Skips the rows of a partly scrolled-off line that lie wholly above the view; a top of
        // -50 with a line height of 24 starts at row 2.
        for (std::size_t r = top < 0 ? static_cast<std::size_t>(-top / lineHeight) : 0; r < rows.size(); ++r) {
            const std::int64_t rowTop = top + static_cast<std::int64_t>(r) * lineHeight;
            if (rowTop >= height) break;
            const std::size_t begin = rows[r];
            const std::size_t end = r + 1 < rows.size() ? rows[r + 1] : line.text.size();
            const QString text = QString::fromUtf16(line.text.data() + begin, static_cast<qsizetype>(end - begin));
            const QPointF at(kMargin, static_cast<double>(rowTop) + baseline);
            painter.setPen(current ? QColor(30, 30, 30) : QColor(110, 110, 110));
            painter.drawText(at, text);
            // Redraws the sung prefix over the row in the highlight colour, cut at the row's end;
            // sung 14 in a row spanning 12 to 25 recolours its first 2 characters.
            if (sung > begin) {
                painter.setPen(QColor(210, 40, 90));
                painter.drawText(at, text.left(static_cast<qsizetype>(std::min(sung, end) - begin)));
            }
        }
    }
}

void LyricsPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_Lyrics == nullptr || event->button() != Qt::LeftButton) return;
    Wrap();
    // Converts the click from viewport to content coordinates, the inverse of viewTop in
    // paintEvent.
    const std::int64_t y = std::int64_t{event->position().toPoint().y()} - kMargin + verticalScrollBar()->value();
    if (const auto line = m_Layout.LineAtY(y)) emit seekRequested(m_Lyrics->lines[*line].StartTick());
}

}  // namespace tamsel::app
