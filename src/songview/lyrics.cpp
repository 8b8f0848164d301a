/*
 * Turns a MIDI song's timed texts into lyric lines and places them in a panel. TextEvents adds up
 * a track's deltas into absolute ticks and collects one type of meta text. ExtractLyrics merges
 * the lyric events of all tracks, or, for a karaoke file, the text events of its wordiest track.
 * It sorts them by tick, decodes them and feeds them to LineBuilder, which splits them into
 * syllables, lines and paragraphs. LineAt finds the line sung at a tick, and LyricsLayout turns
 * row counts into vertical positions that it searches by binary search.
 */
#include "songview/lyrics.h"

#include <algorithm>
#include <span>

#include "model/karaoke.h"
#include "model/meta_event_text.h"
#include "model/track_starts.h"
#include "text/song_text.h"

namespace tamsel::songview {

namespace {

struct TextEvent {
    std::uint64_t tick;
    std::span<const std::uint8_t> bytes;  // the text, length prefix removed
};

std::vector<TextEvent> TextEvents(const CMidiTrack& track, std::uint64_t start, std::uint8_t type)
{
    std::vector<TextEvent> texts;
    // `start` is the track's starting tick; each delta is added to it.
    std::uint64_t tick = start;
    for (const CMidiObj& event : track.m_EventList) {
        tick += event.m_Delta;
        if (const auto text = MetaEventText(event.Data(), type)) texts.push_back({tick, *text});
    }
    return texts;
}

// Syllables gather in m_Line until EndLine moves the line into the lyrics; m_Paragraph carries a
// paragraph mark to the next line that is pushed.
class LineBuilder {
public:
    explicit LineBuilder(Lyrics& lyrics) : m_Lyrics(lyrics) {}

    void Add(std::uint64_t tick, std::u16string_view text)
    {
        // A leading backslash ends the line and marks the next one as a paragraph; a slash only
        // ends the line.
        if (text.starts_with(u'\\')) {
            EndLine();
            m_Paragraph = true;
            text.remove_prefix(1);
        } else if (text.starts_with(u'/')) {
            EndLine();
            text.remove_prefix(1);
        }
        while (!text.empty()) {
            // The text before each run of line breaks joins the current line as one syllable at
            // this tick.
            const std::size_t lineBreak = text.find_first_of(u"\r\n");
            Syllable(tick, text.substr(0, lineBreak));
            if (lineBreak == std::u16string_view::npos) break;
            EndLine();
            text.remove_prefix(lineBreak);
            // Two breaks in a row leave an empty line between: a paragraph.
            const std::size_t run = std::min(text.find_first_not_of(u"\r\n"), text.size());
            const auto breaks = text.substr(0, run);
            const auto newlines = std::count(breaks.begin(), breaks.end(), u'\n');
            // Newlines are counted if there are any, else carriage returns: "\r\n" is one break,
            // while "\r\n\r\n" and "\r\r" are two each and start a paragraph.
            if ((newlines > 0 ? newlines : std::count(breaks.begin(), breaks.end(), u'\r')) >= 2) m_Paragraph = true;
            text.remove_prefix(run);
        }
    }

    void EndLine()
    {
        // Empty lines are never pushed, so repeated breaks add none; a pending paragraph mark
        // waits for the next line with text.
        if (m_Line.text.empty()) return;
        // The first line never counts as a paragraph start, so no gap appears above the top.
        m_Line.paragraphStart = m_Paragraph && !m_Lyrics.lines.empty();
        m_Lyrics.lines.push_back(std::move(m_Line));
        m_Line = {};
        m_Paragraph = false;
    }

private:
    void Syllable(std::uint64_t tick, std::u16string_view text)
    {
        // Empty pieces add no syllable, so ticks and syllableEnds keep the same length.
        if (text.empty()) return;
        m_Line.text += text;
        // Clamped because LyricLine keeps 32-bit ticks.
        m_Line.ticks.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(tick, UINT32_MAX)));
        m_Line.syllableEnds.push_back(m_Line.text.size());
    }

    Lyrics& m_Lyrics;
    LyricLine m_Line;
    bool m_Paragraph = false;
};

}  // namespace

bool IsKaraoke(const CMidi& song)
{
    for (const CMidiTrack& track : song.Tracks()) {
        for (const TextEvent& event : TextEvents(track, 0, 0x01)) {
            if (IsKaraokeMark(event.bytes)) return true;
        }
    }
    return false;
}

std::u16string KaraokeTitle(const CMidi& song, TextEncoding encoding)
{
    const auto bytes = KaraokeTitleBytes(song);
    return bytes ? DecodeSmfText(*bytes, encoding) : std::u16string();
}

std::size_t LyricLine::SungLength(std::uint64_t tick) const
{
    // Counts syllables whose tick is at most `tick`: with ticks {10, 20, 30} and tick 20, two are
    // sung and syllableEnds[1] is returned; before tick 10 it returns 0.
    const auto sung = std::upper_bound(ticks.begin(), ticks.end(), tick) - ticks.begin();
    return sung == 0 ? 0 : syllableEnds[static_cast<std::size_t>(sung - 1)];
}

Lyrics ExtractLyrics(const CMidi& song, TextEncoding encoding)
{
    std::vector<TextEvent> events;
    const std::vector<std::uint64_t> starts = TrackStarts(song);
    const auto tracks = song.Tracks();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        auto texts = TextEvents(tracks[t], starts[t], 0x05);
        events.insert(events.end(), texts.begin(), texts.end());
    }
    // Other text events (a notation program's "creator: ...", a "DURATION: 46")
    // are lyrics only in a karaoke file, which marks itself with "@" lines.
    const bool karaoke = events.empty() && IsKaraoke(song);
    if (karaoke) {
        // The words track is the one with the most words; "@" lines do not count,
        // as a short song's header track may hold more of them than it has syllables.
        std::size_t most = 0;
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            auto texts = TextEvents(tracks[t], starts[t], 0x01);
            const auto words = static_cast<std::size_t>(std::count_if(
                texts.begin(), texts.end(), [](const TextEvent& text) { return !IsKaraokeMark(text.bytes); }));
            // The strict comparison keeps the first track on a tie; a track with no words never
            // wins, and `events` then stays empty.
            if (words > most) {
                most = words;
                events = std::move(texts);
            }
        }
    }
    // A stable sort keeps texts that share a tick in track order and then in file order, so their
    // syllables stay in sequence.
    std::stable_sort(events.begin(), events.end(),
                     [](const TextEvent& a, const TextEvent& b) { return a.tick < b.tick; });

    Lyrics lyrics;
    // Shown as the window shows other song texts.
    const auto decode = [encoding](std::span<const std::uint8_t> bytes) {
        return DecodeSmfText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, encoding);
    };
    // Karaoke files spread their "@" lines over the first tracks.
    if (karaoke) {
        for (const CMidiTrack& track : song.Tracks()) {
            for (const TextEvent& event : TextEvents(track, 0, 0x01)) {
                if (!event.bytes.empty() && event.bytes[0] == '@') lyrics.headers.push_back(decode(event.bytes.subspan(1)));
            }
        }
    }
    LineBuilder builder(lyrics);
    for (const TextEvent& event : events) {
        // "@" lines of the words track are already among the headers.
        if (karaoke && !event.bytes.empty() && event.bytes[0] == '@') continue;
        builder.Add(event.tick, decode(event.bytes));
    }
    // Flushes the last line, which no break ended.
    builder.EndLine();
    return lyrics;
}

std::optional<std::size_t> LineAt(const Lyrics& lyrics, std::uint64_t tick)
{
    const auto after = std::upper_bound(lyrics.lines.begin(), lyrics.lines.end(), tick,
                                        [](std::uint64_t t, const LyricLine& line) { return t < line.StartTick(); });
    if (after == lyrics.lines.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - lyrics.lines.begin() - 1);
}

LyricsLayout::LyricsLayout(const Lyrics& lyrics, int lineHeight, int paragraphGap, std::span<const std::uint32_t> rows)
    : m_LineHeight(lineHeight)
{
    m_Tops.reserve(lyrics.lines.size());
    m_Bottoms.reserve(lyrics.lines.size());
    std::int64_t y = 0;
    for (std::size_t i = 0; i < lyrics.lines.size(); ++i) {
        // The gap lies above a paragraph's first line, so LineTop is below it.
        if (lyrics.lines[i].paragraphStart) y += paragraphGap;
        m_Tops.push_back(y);
        // A missing entry or a count of 0 still takes one row.
        const std::int64_t count = i < rows.size() ? std::max<std::uint32_t>(rows[i], 1) : 1;
        y += count * lineHeight;
        m_Bottoms.push_back(y);
    }
    m_Height = y;
}

std::optional<std::size_t> LyricsLayout::LineAtY(std::int64_t y) const
{
    const auto after = std::upper_bound(m_Tops.begin(), m_Tops.end(), y);
    if (after == m_Tops.begin()) return std::nullopt;
    const auto line = static_cast<std::size_t>(after - m_Tops.begin() - 1);
    // A `y` past the bottom of the last line starting above it lies in a paragraph gap or below
    // the content.
    if (y >= m_Bottoms[line]) return std::nullopt;
    return line;
}

std::size_t LyricsLayout::FirstLineBelow(std::int64_t y) const
{
    // Bottoms are exclusive, so a line whose bottom equals `y` does not count as reaching below
    // it.
    return static_cast<std::size_t>(std::upper_bound(m_Bottoms.begin(), m_Bottoms.end(), y) - m_Bottoms.begin());
}

}  // namespace tamsel::songview
