#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <cstdint>
#include <vector>

#include "songview/note_index.h"
#include "songview/roll_geometry.h"

namespace tamsel::songview {

// One bar to paint: a note, or several notes of one channel and key merged
// where they fall within the same pixels.
struct NoteBar {
    PixelRect rect;
    std::uint8_t channel;
    std::uint8_t velocity;  // the loudest of the merged notes
    bool sounding;          // sounds at the playhead
};

// Drum notes are marks of this width whatever their length.
inline constexpr int kDrumMarkPixels = 4;

// Where the bars come from: the runs of a channel's coverage summary where
// the zoom allows (far zooms) and the notes one by one elsewhere, or the
// notes everywhere. Both cover the same pixels.
enum class PlanSource { Fastest, Notes };

// The note bars of the visible part of the roll, channel by channel; from
// the notes each channel's bars in start order, from the coverage key by key
// from the top row down. Hidden channels give nothing. `out` is cleared and
// reused so that painting a frame allocates nothing once warm.
void PlanNoteBars(const NoteIndex& index, const RollView& view, std::bitset<kChannelCount> hidden,
                  std::optional<std::uint64_t> playTick, std::vector<NoteBar>& out,
                  PlanSource source = PlanSource::Fastest);

}  // namespace tamsel::songview
