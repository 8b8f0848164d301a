#include <cstdint>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "app/lyric_rows.h"
#include "app/lyrics_panel.h"
#include "song_view_songs.h"
#include "songview/lyrics.h"

namespace tamsel::app::test {
namespace {

songview::LyricLine Line(std::u16string text, std::uint32_t tick)
{
    songview::LyricLine line;
    line.text = std::move(text);
    line.ticks = {tick};
    line.syllableEnds = {line.text.size()};
    return line;
}

std::u16string Words(std::size_t count)
{
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += i % 3 == 0 ? u"twinkle " : u"star ";
    return text;
}

// Whether a pixel is darker than the white ground.
bool Inked(QRgb pixel)
{
    return qGray(pixel) < 200;
}

// The bands of rows that hold ink, as [first, last] pairs.
std::vector<std::pair<int, int>> InkBands(const QImage& image)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = 0; y < image.height(); ++y) {
        bool inked = false;
        for (int x = 0; x < image.width() && !inked; ++x) inked = Inked(image.pixel(x, y));
        if (!inked) continue;
        if (!bands.empty() && bands.back().second == y - 1) {
            bands.back().second = y;
        } else {
            bands.push_back({y, y});
        }
    }
    return bands;
}

// A line longer than the panel is wide wraps into rows that stay inside the
// panel and stand one under the other, each no taller than a line: a line
// laid out whole was cut off at the right edge.
struct WrapCase {
    const char* name;
    std::u16string longLine;
};

class LyricsPanelWrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(LyricsPanelWrapTest, LongLineWrapsInsideThePanelInRowsThatDoNotOverlap)
{
    songview::Lyrics lyrics;
    lyrics.lines = {Line(u"twinkle", 0), Line(GetParam().longLine, 480), Line(u"star", 960)};
    LyricsPanel panel;
    panel.resize(320, 700);
    panel.SetLyrics(&lyrics);
    panel.show();
    const QImage image = panel.viewport()->grab().toImage();
    const int lineHeight = QFontMetrics(panel.font()).height() + 4;
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() - 6; x < image.width(); ++x)
            ASSERT_FALSE(Inked(image.pixel(x, y))) << "text reaches the right edge at y " << y;
    const auto bands = InkBands(image);
    ASSERT_GE(bands.size(), 5u) << "the long line takes fewer than three rows";
    for (const auto& [first, last] : bands) EXPECT_LE(last - first + 1, lineHeight) << "rows drawn over each other at y " << first;
}

INSTANTIATE_TEST_SUITE_P(Lines, LyricsPanelWrapTest,
                         ::testing::Values(WrapCase{"Words", Words(60)},
                                           WrapCase{"JapaneseWithoutSpaces", std::u16string(200, u'\u3042')},
                                           WrapCase{"OneWordWiderThanThePanel", std::u16string(300, u'm')}),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows hold the whole text in order, each as wide as the width allows: words
// stay whole where they fit, text without spaces breaks between characters,
// a word wider than a row breaks inside it.
struct RowsCase {
    const char* name;
    std::u16string text;
    bool wordsStayWhole;
};

class LyricRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(LyricRowsTest, RowsFitTheWidthAndKeepEveryCharacter)
{
    const RowsCase& c = GetParam();
    const QFont font;
    const QFontMetricsF metrics(font);
    constexpr int kWidth = 150;
    songview::Lyrics lyrics;
    lyrics.lines = {Line(c.text, 0)};
    LyricRows rows(font);
    const auto starts = rows.For(lyrics, kWidth).Rows(0);
    ASSERT_GT(starts.size(), 2u);
    EXPECT_EQ(starts.front(), 0u);
    const QString text = QString::fromStdU16String(c.text);
    for (std::size_t r = 0; r < starts.size(); ++r) {
        const qsizetype begin = starts[r];
        const qsizetype end = r + 1 < starts.size() ? starts[r + 1] : text.size();
        ASSERT_LT(begin, end) << "row " << r << " is empty";
        const QString row = text.mid(begin, end - begin);
        EXPECT_LE(metrics.horizontalAdvance(row.trimmed()), kWidth + 2) << "row " << r << ": " << row.toStdString();
        if (r + 1 == starts.size()) continue;
        // Nothing more fits: the next word, or the next character where any may end a row.
        qsizetype next = end + 1;
        if (c.wordsStayWhole) {
            EXPECT_TRUE(text[end - 1].isSpace()) << "row " << r << " splits a word: " << row.toStdString();
            next = text.indexOf(u' ', end);
            if (next < 0) next = text.size();
        }
        EXPECT_GT(metrics.horizontalAdvance(text.mid(begin, next - begin).trimmed()), kWidth - 2)
            << "row " << r << " could hold more";
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LyricRowsTest,
                         ::testing::Values(RowsCase{"Words", Words(40), true},
                                           RowsCase{"JapaneseWithoutSpaces", std::u16string(60, u'\u3042') + u"\u304b\u306a", false},
                                           RowsCase{"WordWiderThanARow", std::u16string(120, u'w'), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One lyric of 10 MB froze the window on every resize: the line was laid
// out whole at each paint. Now each width is wrapped once, and a panel
// resized back and forth or only in height does not wrap again.
TEST(LyricsPanelTest, HugeLyricIsWrappedOncePerWidthAcrossResizes)
{
    const songview::Lyrics lyrics = songview::ExtractLyrics(HugeLyricSong());
    ASSERT_EQ(lyrics.lines.size(), 1u);
    ASSERT_GT(lyrics.lines[0].text.size(), 10'000'000u);
    LyricsPanel panel;
    panel.resize(400, 300);
    panel.SetLyrics(&lyrics);
    panel.show();
    const std::size_t wrapsAtStart = panel.WrapCount();
    const auto paint = [&](QSize size) {
        panel.resize(size);
        (void)panel.viewport()->grab();
    };
    for (int round = 0; round < 3; ++round) {
        paint({360, 300});
        paint({400, 300});
        paint({400, 500});
    }
    EXPECT_EQ(panel.WrapCount() - wrapsAtStart, 1u) << "one new width";

    // Rows of a dozen or more letters: the line stands hundreds of thousands of rows tall.
    const songview::LyricsLayout& layout = panel.Layout();
    EXPECT_GT(layout.LineBottom(0) - layout.LineTop(0), std::int64_t{layout.LineHeight()} * 100'000);
    EXPECT_EQ(panel.verticalScrollBar()->maximum(), layout.ContentHeight() + 16 - panel.viewport()->height());
    // Scrolled to the end, the last row shows.
    panel.verticalScrollBar()->setValue(panel.verticalScrollBar()->maximum());
    EXPECT_FALSE(InkBands(panel.viewport()->grab().toImage()).empty());
}

// Lines stand one under the other, a wrapped line as tall as its rows, a
// paragraph a little further down; each point finds the line over it.
TEST(LyricsPanelTest, LinesOfSeveralRowsStandOneUnderTheOther)
{
    songview::Lyrics lyrics;
    lyrics.lines = {Line(u"one", 0), Line(Words(80), 480), Line(u"three", 960), Line(Words(40), 1440)};
    lyrics.lines[2].paragraphStart = true;
    LyricsPanel panel;
    panel.resize(300, 400);
    panel.SetLyrics(&lyrics);
    panel.show();
    const songview::LyricsLayout& layout = panel.Layout();
    const int row = layout.LineHeight();
    EXPECT_EQ(layout.LineBottom(0) - layout.LineTop(0), row);
    EXPECT_GE(layout.LineBottom(1) - layout.LineTop(1), 5 * row);
    for (std::size_t i = 1; i < lyrics.lines.size(); ++i) {
        EXPECT_GE(layout.LineTop(i), layout.LineBottom(i - 1)) << "line " << i << " overlaps the one above";
        EXPECT_EQ((layout.LineBottom(i) - layout.LineTop(i)) % row, 0) << "line " << i;
    }
    EXPECT_EQ(layout.LineTop(2) - layout.LineBottom(1), row / 2);
    for (std::size_t i = 0; i < lyrics.lines.size(); ++i) {
        EXPECT_EQ(layout.LineAtY(layout.LineTop(i)), i);
        EXPECT_EQ(layout.LineAtY(layout.LineBottom(i) - 1), i);
    }
    EXPECT_EQ(layout.LineAtY(layout.LineBottom(1)), std::nullopt);
}

}  // namespace
}  // namespace tamsel::app::test
