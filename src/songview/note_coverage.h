#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tamsel::songview {

struct RollNote;

// Notes of one key merged into one run: they sound back to back or together,
// or follow each other within the level's gap.
struct CoverageRun {
    std::uint32_t start;      // the first note's start
    std::uint32_t end;        // where the last of them ends
    std::uint32_t lastStart;  // the last note's start
    std::uint8_t velocity;    // the loudest
};

// A coarse picture of where one channel's keys sound, built once with the
// note index so that a far zoom walks runs rather than every note.
//
// Level `shift` joins runs of a key whose next note starts at most
// 2^shift ticks after the run's last note started. At any zoom where that is
// under half a pixel, a run's notes cover one unbroken stretch of pixels, from
// its start's pixel to the later of its end's and one past its last start's:
// exactly the pixels its notes cover one by one. Drum marks, a few pixels
// wide, overlap as long as their starts are under three pixels apart. Only levels that hold far
// fewer runs than there are notes are kept, so that the summary stays small
// next to the notes.
class ChannelCoverage {
public:
    struct Level {
        int shift = 0;
        std::array<std::uint32_t, 129> keyBegin{};  // runs of key k: [keyBegin[k], keyBegin[k + 1])
        std::vector<CoverageRun> runs;               // key by key, each key's in start order
        [[nodiscard]] std::span<const CoverageRun> Runs(int key) const
        {
            return std::span<const CoverageRun>(runs).subspan(keyBegin[key], keyBegin[key + 1] - keyBegin[key]);
        }
    };

    ChannelCoverage() = default;
    // `notes` in start order. With `marks` (drums) lengths are ignored: a
    // note covers its start's pixels only.
    static ChannelCoverage Build(std::span<const RollNote> notes, bool marks);

    // The coarsest level whose gap stays under half a pixel at this zoom (for
    // marks, which are wider, under two and a half), or nothing when no kept
    // level is that fine.
    [[nodiscard]] const Level* LevelFor(double pixelsPerTick) const;
    [[nodiscard]] std::span<const Level> Levels() const { return m_Levels; }
    [[nodiscard]] std::size_t Bytes() const;

private:
    std::vector<Level> m_Levels;  // finest first
    bool m_Marks = false;
};

}  // namespace tamsel::songview
