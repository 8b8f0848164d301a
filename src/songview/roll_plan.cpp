#include "songview/roll_plan.h"

#include <algorithm>
#include <cmath>

namespace tamsel::songview {

void PlanNoteBars(const NoteIndex& index, const RollView& view, std::bitset<kChannelCount> hidden,
                  std::optional<std::uint64_t> playTick, std::vector<NoteBar>& out)
{
    out.clear();
    if (view.width <= 0 || view.height <= 0) return;
    const int lowKey = view.LowestVisibleKey();
    const int highKey = view.HighestVisibleKey();
    const double firstTick = std::max(0.0, view.FirstVisibleTick());
    const double lastTick = view.LastVisibleTick();
    // Index of the bar still open for merging per key, or -1.
    std::array<std::int64_t, 128> pending{};
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (hidden.test(channel)) continue;
        const auto notes = index.Notes(channel);
        if (notes.empty()) continue;
        const bool drums = channel == kDrumChannel;
        pending.fill(-1);
        // A note starting up to the longest note before the left edge may still reach into view.
        const double reach = drums ? kDrumMarkPixels / view.pixelsPerTick : index.MaxLength(channel);
        const auto from = static_cast<std::uint64_t>(std::max(0.0, firstTick - reach));
        for (auto it = NoteIndex::FirstStartingAt(notes, from); it != notes.end(); ++it) {
            const RollNote& note = *it;
            if (note.start > lastTick) break;
            if (note.key < lowKey || note.key > highKey) continue;
            PixelRect rect = NoteRect(view, note.start, note.length, note.key);
            if (drums) rect.width = kDrumMarkPixels;
            if (rect.x + rect.width <= 0) continue;
            const bool sounding = playTick && note.start <= *playTick &&
                                  *playTick < static_cast<std::uint64_t>(note.start) + note.length;
            std::int64_t& open = pending[note.key];
            if (open >= 0) {
                NoteBar& bar = out[static_cast<std::size_t>(open)];
                // Notes sharing a pixel with the previous bar of their key become part of it.
                if (rect.x < bar.rect.x + bar.rect.width) {
                    const int right = std::max(bar.rect.x + bar.rect.width, rect.x + rect.width);
                    bar.rect.width = right - bar.rect.x;
                    bar.velocity = std::max(bar.velocity, note.velocity);
                    bar.sounding = bar.sounding || sounding;
                    continue;
                }
            }
            open = static_cast<std::int64_t>(out.size());
            out.push_back({rect, static_cast<std::uint8_t>(channel), note.velocity, sounding});
        }
    }
}

}  // namespace tamsel::songview
