#include "songview/note_coverage.h"

#include <algorithm>
#include <bit>

#include "songview/note_index.h"

namespace tamsel::songview {

namespace {

constexpr int kShifts = 33;  // gaps of up to 2^32 ticks
// A level is kept when it holds at most an eighth of the notes and a quarter
// of the runs of the finer level kept before it: a zoom between two kept
// levels then walks at most four times the runs it could.
constexpr std::size_t kFirstShrink = 8;
constexpr std::size_t kNextShrink = 4;

// The smallest shift whose level joins runs `gap` ticks apart.
int ShiftJoining(std::uint32_t gap)
{
    return gap <= 1 ? 0 : std::bit_width(gap - 1);
}

// Runs of `from` joined where the next starts at most 2^shift ticks after the last start.
ChannelCoverage::Level Join(const ChannelCoverage::Level& from, int shift)
{
    ChannelCoverage::Level level;
    level.shift = shift;
    const std::uint64_t gap = std::uint64_t{1} << shift;
    for (int key = 0; key < 128; ++key) {
        level.keyBegin[key] = static_cast<std::uint32_t>(level.runs.size());
        const auto runs = from.Runs(key);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i > 0 && runs[i].start - level.runs.back().lastStart <= gap) {
                CoverageRun& run = level.runs.back();
                run.end = std::max(run.end, runs[i].end);
                run.lastStart = runs[i].lastStart;
                run.velocity = std::max(run.velocity, runs[i].velocity);
            } else {
                level.runs.push_back(runs[i]);
            }
        }
    }
    level.keyBegin[128] = static_cast<std::uint32_t>(level.runs.size());
    level.runs.shrink_to_fit();
    return level;
}

}  // namespace

ChannelCoverage ChannelCoverage::Build(std::span<const RollNote> notes, bool marks)
{
    ChannelCoverage coverage;
    coverage.m_Marks = marks;
    if (notes.size() < kFirstShrink) return coverage;
    // The notes key by key, each key's still in start order.
    std::array<std::uint32_t, 129> keyBegin{};
    for (const RollNote& note : notes) ++keyBegin[note.key + 1];
    for (int key = 0; key < 128; ++key) keyBegin[key + 1] += keyBegin[key];
    std::vector<std::uint32_t> byKey(notes.size());
    {
        std::array<std::uint32_t, 128> next{};
        std::copy(keyBegin.begin(), keyBegin.end() - 1, next.begin());
        for (std::size_t i = 0; i < notes.size(); ++i) byKey[next[notes[i].key]++] = static_cast<std::uint32_t>(i);
    }
    // The finest runs: notes that overlap or touch in ticks.
    Level touching;
    touching.runs.reserve(notes.size());
    for (int key = 0; key < 128; ++key) {
        touching.keyBegin[key] = static_cast<std::uint32_t>(touching.runs.size());
        for (std::uint32_t i = keyBegin[key]; i < keyBegin[key + 1]; ++i) {
            const RollNote& note = notes[byKey[i]];
            const std::uint32_t end = marks ? note.start : note.start + note.length;
            const bool joins = i > keyBegin[key] && note.start <= touching.runs.back().end;
            if (joins) {
                CoverageRun& run = touching.runs.back();
                run.end = std::max(run.end, end);
                run.lastStart = note.start;
                run.velocity = std::max(run.velocity, note.velocity);
            } else {
                touching.runs.push_back({note.start, end, note.start, note.velocity});
            }
        }
    }
    touching.keyBegin[128] = static_cast<std::uint32_t>(touching.runs.size());
    byKey = {};

    // How many runs each level would hold, from the gaps between the finest runs.
    std::array<std::size_t, kShifts> joinedAt{};
    for (int key = 0; key < 128; ++key) {
        const auto runs = touching.Runs(key);
        for (std::size_t i = 1; i < runs.size(); ++i) ++joinedAt[ShiftJoining(runs[i].start - runs[i - 1].lastStart)];
    }
    std::size_t count = touching.runs.size();
    std::size_t kept = notes.size();
    std::size_t shrink = kFirstShrink;
    const Level* finer = &touching;
    for (int shift = 0; shift < kShifts; ++shift) {
        count -= joinedAt[shift];
        if (count * shrink > kept) continue;
        coverage.m_Levels.push_back(Join(*finer, shift));
        finer = &coverage.m_Levels.back();
        kept = count;
        shrink = kNextShrink;
    }
    return coverage;
}

const ChannelCoverage::Level* ChannelCoverage::LevelFor(double pixelsPerTick) const
{
    const double widest = m_Marks ? 2.5 : 0.5;
    const Level* best = nullptr;
    for (const Level& level : m_Levels) {
        if (static_cast<double>(std::uint64_t{1} << level.shift) * pixelsPerTick > widest) break;
        best = &level;
    }
    return best;
}

std::size_t ChannelCoverage::Bytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const Level& level : m_Levels) bytes += sizeof(Level) + level.runs.capacity() * sizeof(CoverageRun);
    return bytes;
}

}  // namespace tamsel::songview
