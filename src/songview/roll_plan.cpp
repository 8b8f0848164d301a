#include "songview/roll_plan.h"

#include <algorithm>

namespace tamsel::songview {

namespace {

// What every channel's planning shares of the view.
struct Frame {
    const RollView& view;
    TickColumns column;
    int lowKey;
    int highKey;
    double firstTick;
    double lastTick;
    std::optional<std::uint64_t> playTick;
};

// Drum marks reach a few pixels past their start whatever their length.
std::uint64_t FirstReaching(const Frame& frame, bool drums)
{
    const double reach = drums ? kDrumMarkPixels / frame.view.pixelsPerTick : 0.0;
    return static_cast<std::uint64_t>(std::max(0.0, frame.firstTick - reach));
}

void PlanFromNotes(const NoteIndex& index, int channel, const Frame& frame, std::vector<NoteBar>& out)
{
    const auto notes = index.Notes(channel);
    const bool drums = channel == kDrumChannel;
    const std::uint64_t from = FirstReaching(frame, drums);
    const auto playTick = frame.playTick;
    // Index of the bar still open for merging per key, or -1.
    std::array<std::int64_t, 128> pending;
    pending.fill(-1);
    const auto add = [&](const RollNote& note) {
        if (note.key < frame.lowKey || note.key > frame.highKey) return;
        const int left = frame.column(note.start);
        int right = drums ? left + kDrumMarkPixels : frame.column(std::uint64_t{note.start} + note.length);
        if (right <= left) right = left + 1;
        if (right <= 0) return;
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
                return;
            }
        }
        open = static_cast<std::int64_t>(out.size());
        out.push_back({{left, frame.view.KeyTop(note.key), right - left, frame.view.keyHeight},
                       static_cast<std::uint8_t>(channel), note.velocity, sounding});
    };
    // The short notes and the long ones (few, and kept apart) merged in start
    // order, so that a long note joins the bars of its key where it begins.
    auto next = drums ? NoteIndex::FirstStartingAt(notes, from) : index.ShortNotesFrom(channel, from);
    const auto longNotes = drums ? std::span<const RollNote>{} : index.LongNotes(channel);
    auto nextLong = longNotes.begin();
    for (;;) {
        while (!drums && next != notes.end() && index.IsLong(channel, *next)) ++next;
        const bool takeLong = nextLong != longNotes.end() && (next == notes.end() || nextLong->start < next->start);
        if (!takeLong && next == notes.end()) break;
        const RollNote& note = takeLong ? *nextLong++ : *next++;
        if (note.start > frame.lastTick) break;
        // Notes may start far before the left edge (long ones most of all):
        // those ended a tick before it are left out without placing them.
        if (!drums && static_cast<double>(note.start) + note.length + 1 < frame.firstTick) continue;
        add(note);
    }
}

void PlanFromCoverage(const NoteIndex& index, int channel, const ChannelCoverage::Level& level, const Frame& frame,
                      std::vector<NoteBar>& out)
{
    const bool drums = channel == kDrumChannel;
    const std::uint64_t from = FirstReaching(frame, drums);
    const std::size_t first = out.size();
    // Top row first, so that the channel's bars are in (y, x) order.
    for (int key = frame.highKey; key >= frame.lowKey; --key) {
        const auto runs = level.Runs(key);
        // Runs of a key do not overlap, so their ends are in order too.
        auto run = std::partition_point(runs.begin(), runs.end(), [&](const CoverageRun& r) {
            return (drums ? r.lastStart : r.end) < from;
        });
        std::size_t open = out.size();
        for (; run != runs.end() && run->start <= frame.lastTick; ++run) {
            const int left = frame.column(run->start);
            const int lastLeft = frame.column(run->lastStart);
            const int right = drums ? lastLeft + kDrumMarkPixels : std::max(lastLeft + 1, frame.column(run->end));
            if (right <= 0) continue;
            if (open < out.size() && left < out[open].rect.x + out[open].rect.width) {
                NoteBar& bar = out[open];
                bar.rect.width = std::max(bar.rect.x + bar.rect.width, right) - bar.rect.x;
                bar.velocity = std::max(bar.velocity, run->velocity);
                continue;
            }
            open = out.size();
            out.push_back({{left, frame.view.KeyTop(key), right - left, frame.view.keyHeight},
                           static_cast<std::uint8_t>(channel), run->velocity, false});
        }
    }
    if (!frame.playTick) return;
    // A bar sounds when a note sounding now starts within it.
    const auto bars = std::span<NoteBar>(out).subspan(first);
    index.ForEachSounding(channel, *frame.playTick, [&](const RollNote& note) {
        if (note.key < frame.lowKey || note.key > frame.highKey) return;
        const int y = frame.view.KeyTop(note.key);
        const int x = frame.column(note.start);
        auto after = std::partition_point(bars.begin(), bars.end(), [&](const NoteBar& bar) {
            return bar.rect.y < y || (bar.rect.y == y && bar.rect.x <= x);
        });
        if (after == bars.begin()) return;
        NoteBar& bar = *(after - 1);
        if (bar.rect.y == y && x < bar.rect.x + bar.rect.width) bar.sounding = true;
    });
}

}  // namespace

void PlanNoteBars(const NoteIndex& index, const RollView& view, std::bitset<kChannelCount> hidden,
                  std::optional<std::uint64_t> playTick, std::vector<NoteBar>& out, PlanSource source)
{
    out.clear();
    if (view.width <= 0 || view.height <= 0) return;
    const Frame frame{view,
                      TickColumns(view),
                      view.LowestVisibleKey(),
                      view.HighestVisibleKey(),
                      std::max(0.0, view.FirstVisibleTick()),
                      view.LastVisibleTick(),
                      playTick};
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (hidden.test(channel) || index.Notes(channel).empty()) continue;
        const ChannelCoverage::Level* level =
            source == PlanSource::Notes ? nullptr : index.Coverage(channel).LevelFor(view.pixelsPerTick);
        if (level != nullptr) {
            PlanFromCoverage(index, channel, *level, frame, out);
        } else {
            PlanFromNotes(index, channel, frame, out);
        }
    }
}

}  // namespace tamsel::songview
