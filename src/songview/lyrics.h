#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/midi.h"
#include "text/text_encoding.h"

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
// has none and is a karaoke file, the text events (FF 01) of its karaoke
// track (the one with most of them). A text starting with "/" starts a new
// line, one with "\" a new paragraph; a line break inside a text ends the
// line after it. Texts are decoded as the window decodes the song's other
// texts, in `encoding`.
[[nodiscard]] Lyrics ExtractLyrics(const CMidi& song, TextEncoding encoding = TextEncoding::Automatic);

// Whether the song is a karaoke file: one of its text events is an "@" line
// ("@KMIDI KARAOKE FILE", "@T" title, "@L" language, "@I" information).
[[nodiscard]] bool IsKaraoke(const CMidi& song);

// A karaoke file's first "@T" line without its "@T"; empty when it has none.
[[nodiscard]] std::u16string KaraokeTitle(const CMidi& song, TextEncoding encoding = TextEncoding::Automatic);

// The line being sung at `tick`: the last one that has started; nothing before the first.
[[nodiscard]] std::optional<std::size_t> LineAt(const Lyrics& lyrics, std::uint64_t tick);

// Where the lyric lines stand in their panel: each row `lineHeight` tall, a
// line wrapped into several rows taking as many, a paragraph starting a
// further `paragraphGap` down. Positions are 64-bit: a long enough lyric
// wrapped into a narrow panel is taller than an int counts.
class LyricsLayout {
public:
    LyricsLayout() = default;
    // `rows[i]` is how many rows line i takes; one each when `rows` is empty.
    LyricsLayout(const Lyrics& lyrics, int lineHeight, int paragraphGap, std::span<const std::uint32_t> rows = {});

    [[nodiscard]] std::int64_t LineTop(std::size_t line) const { return m_Tops.at(line); }
    [[nodiscard]] std::int64_t LineBottom(std::size_t line) const { return m_Bottoms.at(line); }
    [[nodiscard]] int LineHeight() const noexcept { return m_LineHeight; }
    [[nodiscard]] std::int64_t ContentHeight() const noexcept { return m_Height; }
    [[nodiscard]] std::size_t LineCount() const noexcept { return m_Tops.size(); }
    // The line under `y` (content coordinates); nothing in gaps, above or below.
    [[nodiscard]] std::optional<std::size_t> LineAtY(std::int64_t y) const;
    // The first line that reaches below `y`; LineCount() when none does.
    [[nodiscard]] std::size_t FirstLineBelow(std::int64_t y) const;

private:
    std::vector<std::int64_t> m_Tops;
    std::vector<std::int64_t> m_Bottoms;
    int m_LineHeight = 0;
    std::int64_t m_Height = 0;
};

}  // namespace tamsel::songview
