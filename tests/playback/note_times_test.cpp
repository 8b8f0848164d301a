#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "io/file.h"
#include "model/smf_codec.h"
#include "playback/timed_song.h"

namespace tamsel {
namespace {

using std::chrono::nanoseconds;

// A note as another MIDI library timed it, in seconds from the song's start.
struct ReferenceNote {
    int key = 0;
    double start = 0;
    double end = 0;
};

// The other library's answer: a "track NAME" line before each track's notes,
// then one note a line, "key<TAB>start<TAB>end" (lines may end in CR LF).
std::vector<ReferenceNote> ReadReference(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<ReferenceNote> notes;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("track")) continue;
        ReferenceNote note;
        std::istringstream fields(line);
        if (fields >> note.key >> note.start >> note.end) notes.push_back(note);
    }
    return notes;
}

// When the timed song starts and ends notes, per key over every channel.
struct KeyTimes {
    std::multiset<nanoseconds> starts;
    std::set<nanoseconds> ends;
};

std::map<int, KeyTimes> NoteTimes(const TimedSong& timed)
{
    std::map<int, KeyTimes> keys;
    for (std::size_t i = 0; i < timed.Size(); ++i) {
        const auto message = timed.Message(i);
        if (message.size() != 3) continue;
        const int status = message[0] & 0xF0;
        if (status == 0x90 && message[2] != 0) {
            keys[message[1]].starts.insert(timed.Time(i));
        } else if (status == 0x80 || status == 0x90) {
            keys[message[1]].ends.insert(timed.Time(i));
        }
    }
    return keys;
}

// The element of `times` nearest `seconds`.
template <typename Times>
auto Nearest(const Times& times, double seconds)
{
    const nanoseconds at{static_cast<std::int64_t>(seconds * 1e9 + 0.5)};
    auto after = times.lower_bound(at);
    if (after == times.begin()) return after;
    auto before = std::prev(after);
    if (after == times.end() || at - *before <= *after - at) return before;
    return after;
}

double Difference(nanoseconds time, double seconds) { return std::abs(std::chrono::duration<double>(time).count() - seconds); }

std::filesystem::path SuiteFolder()
{
    const char* overridden = std::getenv("TAMSEL_REALWORLD");
    return std::filesystem::path(overridden != nullptr ? overridden : TAMSEL_REALWORLD) / "smf-suite";
}

// Each note of the other library starts on a note-on of its key (one each)
// and ends on a note-off of its key, within a millisecond.
//
// Where notes of one key overlap in a track, the two read different notes out
// of the same messages. The other library ends every note of a key still
// sounding in its track at that key's next note-off (neither first in first
// out nor last in first out: a note started twice and ended twice is two
// notes ending together, then a stray note-off). Our song view pairs first in
// first out, per channel and key over every track. The timed song holds the
// messages alone, so this asks only that both times fall on its messages.
TEST(NoteTimesTest, AgreeWithAnotherLibraryOnEveryNoteOfTheSuite)
{
    const std::filesystem::path folder = SuiteFolder();
    if (!std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no songs with another library's note times at " << folder << " (they lie beside the repository in CI)";
    std::vector<std::filesystem::path> songs;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const auto& path = entry.path();
        if (path.extension() == ".mid" && std::filesystem::exists(path.string() + ".txt")) songs.push_back(path);
    }
    std::ranges::sort(songs);
    ASSERT_FALSE(songs.empty()) << "no song in " << folder << " has its note times beside it";

    double largest = 0;
    std::string largestWhere;
    for (const auto& path : songs) {
        SCOPED_TRACE(path.filename().string());
        const std::string bytes = ReadWholeFile(path);
        CMidi song;
        CollectingDiagnostics faults;
        ReadStandardMidi({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, song, faults);
        EXPECT_TRUE(faults.Empty());
        std::map<int, KeyTimes> keys = NoteTimes(TimedSong::FromSong(song));
        const std::vector<ReferenceNote> notes = ReadReference(path.string() + ".txt");
        EXPECT_FALSE(notes.empty());
        for (const ReferenceNote& note : notes) {
            KeyTimes& times = keys[note.key];
            ASSERT_FALSE(times.starts.empty() || times.ends.empty())
                << "no note of key " << note.key << " left for the one at " << note.start << " s";
            const auto start = Nearest(times.starts, note.start);
            const auto end = Nearest(times.ends, note.end);
            const double worst = std::max(Difference(*start, note.start), Difference(*end, note.end));
            EXPECT_LE(worst, 0.001) << "key " << note.key << " at " << note.start << "-" << note.end << " s";
            if (worst > largest) {
                largest = worst;
                largestWhere = path.filename().string() + ", key " + std::to_string(note.key) + " at " + std::to_string(note.start) + " s";
            }
            times.starts.erase(start);
        }
    }
    std::cout << "largest difference: " << largest * 1e6 << " µs (" << largestWhere << ")\n";
}

}  // namespace
}  // namespace tamsel
