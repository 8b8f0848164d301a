#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/midi.h"

namespace tamsel::songview {

// One line of lyrics as it is sung: its text and, per syllable, the tick it
// is sung at and where its text ends in the line.
struct LyricLine {
    std::u16string text;
    std::vector<std::uint32_t> ticks;     // ascending, one per syllable
    std::vector<std::size_t> syllableEnds;  // offsets into `text`
    bool paragraphStart = false;

    [[nodiscard]] std::uint32_t StartTick() const { return ticks.front(); }
    // How much of the text has been sung at `tick`: every syllable whose tick has come.
    [[nodiscard]] std::size_t SungLength(std::uint64_t tick) const;
};

struct Lyrics {
    std::vector<LyricLine> lines;    // never an empty line
    std::vector<std::u16string> headers;  // a karaoke file's "@" lines, "@" dropped
};

// The song's lyrics: its lyric events (FF 05) from every track, or, when it
// has none, the text events (FF 01) of its karaoke track (the one with most
// of them). A text starting with "/" starts a new line, one with "\" a new
// paragraph; a line break inside a text ends the line after it. Texts are
// decoded as the window decodes the song's other texts.
[[nodiscard]] Lyrics ExtractLyrics(const CMidi& song);

// The line being sung at `tick`: the last one that has started; nothing before the first.
[[nodiscard]] std::optional<std::size_t> LineAt(const Lyrics& lyrics, std::uint64_t tick);

// Where the lyric lines stand in their panel: each `lineHeight` tall, a
// paragraph starting a further `paragraphGap` down.
class LyricsLayout {
public:
    LyricsLayout() = default;
    LyricsLayout(const Lyrics& lyrics, int lineHeight, int paragraphGap);

    [[nodiscard]] int LineTop(std::size_t line) const { return m_Tops.at(line); }
    [[nodiscard]] int LineHeight() const noexcept { return m_LineHeight; }
    [[nodiscard]] int ContentHeight() const noexcept { return m_Height; }
    // The line under `y` (content coordinates); nothing in gaps, above or below.
    [[nodiscard]] std::optional<std::size_t> LineAtY(int y) const;

private:
    std::vector<int> m_Tops;
    int m_LineHeight = 0;
    int m_Height = 0;
};

}  // namespace tamsel::songview
