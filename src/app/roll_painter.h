#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

#include "songview/note_index.h"
#include "songview/roll_geometry.h"
#include "songview/roll_plan.h"

class QImage;

namespace tamsel::app {

// What one frame of the piano roll shows.
struct RollScene {
    const songview::NoteIndex* index = nullptr;
    const SongTimeline* timeline = nullptr;
    songview::RollView view;  // the note area, below the ruler and right of the keyboard
    std::bitset<songview::kChannelCount> silenced;  // drawn greyed
    std::optional<std::uint64_t> playTick;
    std::bitset<128> keysDown;
};

inline constexpr int kKeyboardWidth = 44;
inline constexpr int kRulerHeight = 20;

// The note bars of the last frame, kept by the caller: while only the
// playhead moves, the next frame paints them again without walking the notes.
struct RollBarCache {
    const songview::NoteIndex* index = nullptr;
    songview::RollView view;
    std::vector<songview::NoteBar> bars;
    bool valid = false;
};

// Paints the ruler, the keyboard and the notes of `scene` over the whole of
// `image` (QImage::Format_RGB32). Bars and key rows are written straight
// into the pixels: a frame of the whole song holds tens of thousands of them.
void PaintRoll(QImage& image, const RollScene& scene, RollBarCache& cache);

}  // namespace tamsel::app
