#include "app/lyric_rows.h"

#include <algorithm>

#include <QChar>
#include <QString>

namespace tamsel::app {

namespace {

bool IsSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// Characters of scripts written without spaces (CJK, kana, full-width
// forms), between which a row may end.
bool BreaksAnywhere(char16_t c)
{
    return (c >= 0x2E80 && c < 0xD800) || (c >= 0xF900 && c < 0xFF61) || QChar::isHighSurrogate(c);
}

}  // namespace

const LyricRows::Wrapped& LyricRows::For(const songview::Lyrics& lyrics, int width)
{
    width = std::max(width, 1);
    const auto kept = std::ranges::find(m_Kept, width, &Wrapped::width);
    if (kept != m_Kept.end()) {
        std::rotate(m_Kept.begin(), kept, kept + 1);
        return m_Kept.front();
    }
    Wrapped wrapped;
    wrapped.width = width;
    wrapped.rowCounts.reserve(lyrics.lines.size());
    wrapped.firstRow.reserve(lyrics.lines.size());
    for (const songview::LyricLine& line : lyrics.lines) {
        wrapped.firstRow.push_back(wrapped.starts.size());
        WrapLine(line.text, width, wrapped.starts);
        wrapped.rowCounts.push_back(static_cast<std::uint32_t>(wrapped.starts.size() - wrapped.firstRow.back()));
    }
    wrapped.starts.shrink_to_fit();
    ++m_WrapCount;
    if (m_Kept.size() >= kWidthsKept) m_Kept.pop_back();
    m_Kept.insert(m_Kept.begin(), std::move(wrapped));
    return m_Kept.front();
}

void LyricRows::WrapLine(std::u16string_view text, double width, std::vector<std::uint32_t>& starts)
{
    starts.push_back(0);
    std::size_t rowStart = 0;
    double x = 0;              // the width of the row so far
    std::size_t breakAt = 0;   // where the row may end last; none when at rowStart
    double widthAtBreak = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const double advance = Advance(text, i, length);
        // Spaces that do not fit hang past the end of the row.
        if (!IsSpace(text[i]) && x + advance > width && i > rowStart) {
            const bool atBreak = breakAt > rowStart;
            rowStart = atBreak ? breakAt : i;
            x = atBreak ? x - widthAtBreak : 0;
            starts.push_back(static_cast<std::uint32_t>(rowStart));
            // What moved down with the row may still leave no room for this character.
            continue;
        }
        x += advance;
        i += length;
        if (IsSpace(text[i - length]) || BreaksAnywhere(text[i - length]) || (i < text.size() && BreaksAnywhere(text[i]))) {
            breakAt = i;
            widthAtBreak = x;
        }
    }
}

double LyricRows::Advance(std::u16string_view text, std::size_t at, std::size_t& length)
{
    const char16_t c = text[at];
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1])) {
        length = 2;
        const char32_t code = QChar::surrogateToUcs4(c, text[at + 1]);
        const auto [found, added] = m_SupplementaryAdvances.try_emplace(code, 0.0F);
        if (added) found->second = static_cast<float>(m_Metrics.horizontalAdvance(QString::fromUcs4(&code, 1)));
        return found->second;
    }
    length = 1;
    if (m_Advances.empty()) m_Advances.assign(0x10000, -1.0F);
    float& advance = m_Advances[c];
    if (advance < 0) advance = static_cast<float>(m_Metrics.horizontalAdvance(QChar(c)));
    return advance;
}

}  // namespace tamsel::app
