#include "app/lyrics_panel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tamsel::app {

namespace {

QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kMargin = 8;

}  // namespace

LyricsPanel::LyricsPanel(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("lyricsPanel");
    QFont larger = font();
    larger.setPointSizeF(larger.pointSizeF() * 1.3);
    setFont(larger);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void LyricsPanel::SetLyrics(const songview::Lyrics* lyrics)
{
    m_Lyrics = lyrics;
    const int lineHeight = QFontMetrics(font()).height() + 4;
    m_Layout = lyrics ? songview::LyricsLayout(*lyrics, lineHeight, lineHeight / 2) : songview::LyricsLayout();
    m_Tick.reset();
    m_Line.reset();
    UpdateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void LyricsPanel::SetPlayTick(std::optional<std::uint64_t> tick)
{
    if (tick == m_Tick || m_Lyrics == nullptr) return;
    m_Tick = tick;
    const auto line = tick ? songview::LineAt(*m_Lyrics, *tick) : std::nullopt;
    if (line != m_Line && line) {
        // Keep the sung line a third of the way down.
        const int top = m_Layout.LineTop(*line);
        verticalScrollBar()->setValue(top - viewport()->height() / 3);
    }
    m_Line = line;
    viewport()->update();
}

void LyricsPanel::UpdateScrollBar()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_Layout.LineHeight() > 0 ? m_Layout.LineHeight() : 20);
    verticalScrollBar()->setRange(0, std::max(0, m_Layout.ContentHeight() + 2 * kMargin - viewport()->height()));
}

void LyricsPanel::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

void LyricsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_Lyrics == nullptr) return;
    const int offset = kMargin - verticalScrollBar()->value();
    const QFontMetrics metrics(font());
    for (std::size_t i = 0; i < m_Lyrics->lines.size(); ++i) {
        const int top = m_Layout.LineTop(i) + offset;
        if (top + m_Layout.LineHeight() < 0) continue;
        if (top > viewport()->height()) break;
        const songview::LyricLine& line = m_Lyrics->lines[i];
        const QRect rect(kMargin, top, viewport()->width() - 2 * kMargin, m_Layout.LineHeight());
        const bool current = m_Line == i;
        if (current) painter.fillRect(rect.adjusted(-4, 0, 4, 0), QColor(255, 244, 200));
        const QString text = ToQString(line.text);
        const std::size_t sung = current && m_Tick ? line.SungLength(*m_Tick) : 0;
        const QString sungPart = text.left(static_cast<qsizetype>(sung));
        painter.setPen(current ? QColor(30, 30, 30) : QColor(110, 110, 110));
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
        if (!sungPart.isEmpty()) {
            painter.setPen(QColor(210, 40, 90));
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, sungPart);
        }
    }
}

void LyricsPanel::mousePressEvent(QMouseEvent* event)
{
    if (m_Lyrics == nullptr || event->button() != Qt::LeftButton) return;
    const int y = event->position().toPoint().y() - kMargin + verticalScrollBar()->value();
    if (const auto line = m_Layout.LineAtY(y)) emit seekRequested(m_Lyrics->lines[*line].StartTick());
}

}  // namespace tamsel::app
