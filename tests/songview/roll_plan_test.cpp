#include <gtest/gtest.h>

#include <string>

#include "song_builder.h"
#include "songview/roll_plan.h"

namespace tamsel::songview::test {
namespace {

std::uint32_t Random(std::uint32_t& seed, std::uint32_t below)
{
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
}

void AddNote(std::vector<At>& events, int channel, int key, std::uint32_t start, std::uint32_t length, int velocity)
{
    events.push_back({start, 0, On(channel, key, velocity)});
    events.push_back({start + length, 0, Off(channel, key)});
}

// Chords of random notes on a dozen keys, some of no length, on two channels and the drums.
CMidi RandomChords()
{
    std::vector<At> events;
    std::uint32_t seed = 7;
    for (int i = 0; i < 6000; ++i) {
        const int channel = i % 3 == 2 ? kDrumChannel : i % 3;
        const std::uint32_t length = Random(seed, 4) == 0 ? 0 : Random(seed, 6000);
        AddNote(events, channel, 60 + static_cast<int>(Random(seed, 12)), Random(seed, 100'000), length,
                1 + static_cast<int>(Random(seed, 127)));
    }
    return SongOf(events, 101'000);
}

// Lines of notes back to back with gaps of a few ticks, or overlapping, so
// that the gaps fall now inside a pixel, now across the edge of one.
CMidi LegatoLines()
{
    std::vector<At> events;
    std::uint32_t seed = 11;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        AddNote(events, 0, 60, i * 1000, 997 + Random(seed, 7), 1 + static_cast<int>(Random(seed, 127)));
        AddNote(events, 0, 64, i * 1000 + 500, 300 + Random(seed, 400), 1 + static_cast<int>(Random(seed, 127)));
    }
    return SongOf(events, 1'000'000);
}

// A note held for most of the song under short notes of its own and other
// keys: far longer than its channel's others, so kept apart in the index.
CMidi LongUnderShort()
{
    std::vector<At> events;
    std::uint32_t seed = 13;
    for (std::uint32_t i = 0; i < 3000; ++i)
        AddNote(events, 0, 44 + static_cast<int>(i % 3), i * 33 + Random(seed, 20), 10, 1 + static_cast<int>(Random(seed, 127)));
    events.push_back({100, 0, On(0, 45, 127)});
    events.push_back({90'000, 0, Off(0, 45)});
    return SongOf(events, 100'000);
}

// Drum hits on three keys broken by rests of any length, so that the marks
// of the last hit before a rest and the first after it now overlap, now not.
CMidi DrumBreaks()
{
    std::vector<At> events;
    std::uint32_t seed = 17;
    for (int key : {36, 38, 42}) {
        std::uint32_t tick = Random(seed, 100);
        for (int hit = 0; tick < 300'000; ++hit) {
            AddNote(events, kDrumChannel, key, tick, 60, 1 + static_cast<int>(Random(seed, 127)));
            tick += hit % 24 == 23 ? 1000 + Random(seed, 15'000) : 200 + Random(seed, 80);
        }
    }
    return SongOf(events, 300'000);
}

// One note's pixels in its row, unclipped.
struct NotePixels {
    int left;
    int right;
    std::uint8_t velocity;
    bool sounding;
};

// Each note of the visible keys on its own: from its start's pixel to its
// end's, at least one pixel wide; drums a mark from the start. Per channel and key.
struct NoteByNote {
    int width = 0;
    std::vector<std::vector<NotePixels>> rows = std::vector<std::vector<NotePixels>>(kChannelCount * 128);
    std::vector<bool> covered;  // per channel, key and pixel of the area
    [[nodiscard]] std::size_t At(int channel, int key, int x) const { return (channel * 128 + key) * width + x; }
};

NoteByNote PaintNoteByNote(const NoteIndex& index, const RollView& view, std::uint64_t playTick)
{
    NoteByNote painted;
    painted.width = view.width;
    painted.covered.resize(kChannelCount * 128 * view.width);
    const TickColumns column(view);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        for (const RollNote& note : index.Notes(channel)) {
            if (note.key < view.LowestVisibleKey() || note.key > view.HighestVisibleKey()) continue;
            const int left = column(note.start);
            const int right = channel == kDrumChannel ? left + kDrumMarkPixels
                                                      : std::max(left + 1, column(std::uint64_t{note.start} + note.length));
            const bool sounding = note.start <= playTick && playTick < std::uint64_t{note.start} + note.length;
            painted.rows[channel * 128 + note.key].push_back({left, right, note.velocity, sounding});
            if (note.start > view.LastVisibleTick()) continue;
            for (int x = std::max(left, 0); x < std::min(right, view.width); ++x)
                painted.covered[painted.At(channel, note.key, x)] = true;
        }
    }
    return painted;
}

// The bars of a plan against the notes they merge: together they cover the
// notes' pixels, no more, without overlapping, and each carries the loudest
// of its notes and whether one sounds. Bars reaching past the area's edges
// may merge notes out of sight: those show a bar no darker than its visible
// notes, and as loud as some note under it.
void ExpectSamePicture(const std::vector<NoteBar>& bars, const NoteByNote& notes, const RollView& view,
                       const std::string& what)
{
    std::vector<bool> planned(notes.covered.size());
    for (const NoteBar& bar : bars) {
        const int key = 127 - (bar.rect.y + view.topPixel) / view.keyHeight;
        const int left = bar.rect.x;
        const int right = bar.rect.x + bar.rect.width;
        for (int x = std::max(left, 0); x < std::min(right, view.width); ++x) {
            const std::size_t at = notes.At(bar.channel, key, x);
            ASSERT_FALSE(planned[at]) << what << ": bars overlap at key " << key << ", x " << x;
            ASSERT_TRUE(notes.covered[at]) << what << ": no note at key " << key << ", x " << x;
            planned[at] = true;
        }
        if (right <= 0 || left >= view.width) continue;
        std::uint8_t loudestVisible = 0;
        bool visibleSounds = false;
        bool velocityFound = false;
        bool anySounds = false;
        for (const NotePixels& note : notes.rows[bar.channel * 128 + key]) {
            if (note.right <= left || note.left >= right) continue;
            velocityFound = velocityFound || note.velocity == bar.velocity;
            anySounds = anySounds || note.sounding;
            if (note.right <= 0 || note.left >= view.width) continue;
            loudestVisible = std::max(loudestVisible, note.velocity);
            visibleSounds = visibleSounds || note.sounding;
        }
        const std::string where = what + ": key " + std::to_string(key) + ", x " + std::to_string(left);
        if (left >= 0 && right <= view.width) {
            EXPECT_EQ(bar.velocity, loudestVisible) << where;
            EXPECT_EQ(bar.sounding, visibleSounds) << where;
        } else {
            EXPECT_GE(bar.velocity, loudestVisible) << where;
            EXPECT_TRUE(velocityFound) << where;
            EXPECT_TRUE(!visibleSounds || bar.sounding) << where;
            EXPECT_TRUE(!bar.sounding || anySounds) << where;
        }
    }
    for (std::size_t at = 0; at < notes.covered.size(); ++at) {
        const int x = static_cast<int>(at % view.width);
        const int key = static_cast<int>(at / view.width % 128);
        ASSERT_EQ(planned[at], notes.covered[at])
            << what << ": channel " << at / view.width / 128 << ", key " << key << ", x " << x;
    }
}

TEST(RollPlanTest, BarsCoverThePixelsOfTheirNotesFromTheNotesAndFromTheCoverage)
{
    const NoteIndex chords = NoteIndex::Build(RandomChords());
    const NoteIndex legato = NoteIndex::Build(LegatoLines());
    const NoteIndex held = NoteIndex::Build(LongUnderShort());
    const NoteIndex drums = NoteIndex::Build(DrumBreaks());
    struct Case {
        const char* name;
        const NoteIndex& index;
        double pixelsPerTick;
        double leftTick;
        int fromCoverage;  // how many channels the zoom lets plan from their coverage
    } cases[] = {
        {"chords, whole song", chords, 120.0 / 101'000, 0, 3},
        {"chords, a third, scrolled", chords, 120.0 / 33'000, 33'333.37, 2},
        {"chords, near", chords, 0.05, 50'000, 2},
        {"chords, closest", chords, 2.0, 50'000, 0},
        {"legato, whole song", legato, 120.0 / 1'000'000, 0, 1},
        {"legato, half, scrolled", legato, 120.0 / 500'000, 123'456.5, 1},
        {"legato, near", legato, 0.05, 10'000, 0},
        {"held, whole song", held, 120.0 / 100'000, 0, 1},
        // Kept apart in the index, the held note once joined the last bar of its key and lost its start.
        {"held, near its end", held, 0.02, 86'000, 0},
        {"drums, whole song", drums, 120.0 / 300'000, 0, 1},
        {"drums, a third, scrolled", drums, 120.0 / 100'000, 77'777.7, 1},
    };
    std::vector<NoteBar> bars;
    for (const Case& c : cases) {
        RollView view;
        view.pixelsPerTick = c.pixelsPerTick;
        view.leftTick = c.leftTick;
        view.keyHeight = 4;
        view.topPixel = (127 - 80) * view.keyHeight;
        view.width = 120;
        view.height = 50 * view.keyHeight;  // keys 80 down to 31
        int fromCoverage = 0;
        for (int channel = 0; channel < kChannelCount; ++channel)
            fromCoverage += c.index.Coverage(channel).LevelFor(view.pixelsPerTick) != nullptr ? 1 : 0;
        EXPECT_EQ(fromCoverage, c.fromCoverage) << c.name;
        const std::uint64_t playTick = static_cast<std::uint64_t>(c.leftTick + 100 / c.pixelsPerTick);
        const NoteByNote notes = PaintNoteByNote(c.index, view, playTick);
        for (const PlanSource source : {PlanSource::Fastest, PlanSource::Notes}) {
            PlanNoteBars(c.index, view, {}, playTick, bars, source);
            ExpectSamePicture(bars, notes, view,
                              std::string(c.name) + (source == PlanSource::Notes ? " (notes)" : " (fastest)"));
        }
    }
}

}  // namespace
}  // namespace tamsel::songview::test
