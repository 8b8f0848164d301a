/*
 * Builds the lines of the playlist window. ReadSongFacts opens a song file whole to learn its
 * title and length and whether it plays. DescribeEntry merges those facts, when they exist, with
 * the title and length the list file gives. Facts are optional, so a row can be shown before its
 * song has been read.
 */
#include "app/logic/playlist_rows.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "model/diagnostics.h"
#include "model/midi.h"
#include "model/song_timeline.h"
#include "songfile/song_file.h"
#include "text/unicode.h"

namespace tamsel::app {

SongFacts ReadSongFacts(const std::filesystem::path& path)
{
    SongFacts facts;
    try {
        CMidi song(1, 480);
        SongTexts texts;
        IgnoreDiagnostics faults;
        // A file that opens as neither kind of song returns the default facts, with playable
        // false.
        if (OpenSongFile(path, song, texts, faults) == SongKind::Neither) return facts;
        facts.title = std::move(texts.shownTitle);
        facts.length = SongTimeline::FromSong(song).Length();
        facts.playable = true;
    } catch (const std::runtime_error&) {  // file errors, a song too large
    } catch (const std::bad_alloc&) {
    }
    // This line is also reached after a caught exception; playable is then false, and
    // DescribeEntry ignores any title already taken when playable is false.
    return facts;
}

PlaylistRow DescribeEntry(const PlaylistEntry& entry, const std::optional<SongFacts>& facts, bool playing,
                          bool unplayable)
{
    PlaylistRow row;
    row.playing = playing;
    // Facts not yet read (nullopt) do not grey a row; only the caller's flag or a failed read
    // does.
    row.greyed = unplayable || (facts && !facts->playable);
    if (facts && facts->playable && !facts->title.empty()) {
        row.title = facts->title;
    } else if (entry.title && !entry.title->empty()) {
        row.title = Utf8ToUtf16(*entry.title);
    } else {
        // Used only when neither the song nor the list file gives a non-empty title.
        row.title = Utf8ToUtf16(entry.path.filename().native());
    }
    if (facts && facts->playable) {
        row.length = LengthText(facts->length);
    } else if (entry.length) {
        row.length = LengthText(*entry.length);
    }
    return row;
}

std::string LengthText(std::chrono::nanoseconds length)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(length).count();
    // A negative length shows as "0:00".
    const long long total = seconds < 0 ? 0 : seconds;
    char text[32];
    if (total >= 3600) {
        // For example, 3723 s gives "1:02:03", and 187 s gives "3:07" on the branch below.
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

}  // namespace tamsel::app
