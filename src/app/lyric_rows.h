#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetricsF>

#include "songview/lyrics.h"

namespace tamsel::app {

// Lyric lines broken into rows that fit a width, in one font: at a space, or
// between characters of scripts written without spaces; anywhere in a word
// wider than the row. Each width's rows are worked out once and kept, so a
// panel resized back and forth, or only in height, does not break the text
// again; characters are measured once each, not row by row.
class LyricRows {
public:
    struct Wrapped {
        int width = 0;
        std::vector<std::uint32_t> rowCounts;  // per line
        std::vector<std::size_t> firstRow;     // per line, into `starts`
        std::vector<std::uint32_t> starts;     // each row's first offset in its line's text

        // The offsets at which line `line`'s rows start.
        [[nodiscard]] std::span<const std::uint32_t> Rows(std::size_t line) const
        {
            return std::span<const std::uint32_t>(starts).subspan(firstRow[line], rowCounts[line]);
        }
    };

    explicit LyricRows(const QFont& font) : m_Metrics(font) {}

    // The rows of `lyrics` at `width` pixels; kept until Forget.
    const Wrapped& For(const songview::Lyrics& lyrics, int width);
    // Drops the rows kept, as for other lyrics.
    void Forget() { m_Kept.clear(); }
    // How many times lyrics were broken into rows.
    [[nodiscard]] std::size_t WrapCount() const noexcept { return m_WrapCount; }

private:
    static constexpr std::size_t kWidthsKept = 4;

    void WrapLine(std::u16string_view text, double width, std::vector<std::uint32_t>& starts);
    double Advance(std::u16string_view text, std::size_t at, std::size_t& length);

    QFontMetricsF m_Metrics;
    std::vector<float> m_Advances;  // by UTF-16 unit; negative until measured
    std::unordered_map<char32_t, float> m_SupplementaryAdvances;
    std::vector<Wrapped> m_Kept;  // the widths used last first
    std::size_t m_WrapCount = 0;
};

}  // namespace tamsel::app
