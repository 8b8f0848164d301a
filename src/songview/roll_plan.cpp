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
    const double scale = view.pixelsPerTick;
    const double offset = -view.leftTick * scale;
    // Index of the bar still open for merging per key, or -1.
    std::array<std::int64_t, 128> pending{};
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (hidden.test(channel)) continue;
        const auto notes = index.Notes(channel);
        if (notes.empty()) continue;
        const bool drums = channel == kDrumChannel;
        pending.fill(-1);
        // Drum marks reach a few pixels past their start whatever their length.
        const double reach = drums ? kDrumMarkPixels / view.pixelsPerTick : 0.0;
        const auto from = static_cast<std::uint64_t>(std::max(0.0, firstTick - reach));
        const auto first = drums ? NoteIndex::FirstStartingAt(notes, from) : index.ShortNotesFrom(channel, from);
        const auto longNotes = drums ? std::span<const RollNote>{} : index.LongNotes(channel);
        // The short notes in start order, then the long ones, which are few.
        const auto add = [&](const RollNote& note) {
            if (note.start > lastTick) return false;
            if (note.key < lowKey || note.key > highKey) return true;
            // NoteRect spelled out: this loop meets every visible note of the song.
            const double startX = note.start * scale + offset;
            const int left = FloorToInt(startX);
            int right = drums ? left + kDrumMarkPixels : FloorToInt(startX + note.length * scale);
            if (right <= left) right = left + 1;
            if (right <= 0) return true;
            const bool sounding = playTick && note.start <= *playTick &&
                                  *playTick < static_cast<std::uint64_t>(note.start) + note.length;
            std::int64_t& open = pending[note.key];
            if (open >= 0) {
                NoteBar& bar = out[static_cast<std::size_t>(open)];
                // Notes sharing a pixel with the previous bar of their key become part of it.
                if (left < bar.rect.x + bar.rect.width) {
                    bar.rect.width = std::max(bar.rect.x + bar.rect.width, right) - bar.rect.x;
                    bar.velocity = std::max(bar.velocity, note.velocity);
                    bar.sounding = bar.sounding || sounding;
                    return true;
                }
            }
            open = static_cast<std::int64_t>(out.size());
            out.push_back({{left, view.KeyTop(note.key), right - left, view.keyHeight},
                           static_cast<std::uint8_t>(channel), note.velocity, sounding});
            return true;
        };
        for (auto it = first; it != notes.end(); ++it) {
            if (!drums && index.IsLong(channel, *it)) continue;
            if (!add(*it)) break;
        }
        // Long notes may start before the left edge; they are skipped until they reach it.
        for (const RollNote& note : longNotes) {
            if (static_cast<double>(note.start) + note.length < firstTick) continue;
            if (!add(note)) break;
        }
    }
}

}  // namespace tamsel::songview
