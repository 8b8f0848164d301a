/*
 * Converts between piano-roll pixels and song ticks and keys, picks zoom and scroll positions, and
 * places ruler bar lines. RollView maps x through leftTick and pixelsPerTick, and y through
 * topPixel and keyHeight, with key 127's row at the top. The free functions derive a new zoom or
 * left tick from a view. RulerBars asks the timeline for bar starts and thins them to a
 * power-of-two step.
 */
#include "songview/roll_geometry.h"

#include <algorithm>
#include <cmath>

namespace tamsel::songview {

std::uint64_t RollView::TickAt(int x) const noexcept
{
    const double tick = leftTick + x / pixelsPerTick;
    // Ticks left of 0 clamp to 0.
    return tick <= 0 ? 0 : static_cast<std::uint64_t>(std::floor(tick));
}

std::optional<int> RollView::KeyAt(int y) const noexcept
{
    // Rows count down from key 127. With keyHeight 8 and topPixel 0, y 15 is row 1, key 126. The
    // sign test comes first because integer division truncates -1/8 to row 0.
    const int row = (y + topPixel) / keyHeight;
    if (y + topPixel < 0 || row > 127) return std::nullopt;
    return 127 - row;
}

int RollView::LowestVisibleKey() const noexcept
{
    // The bottom pixel row, height - 1, gives the lowest key.
    const int row = (topPixel + height - 1) / keyHeight;
    return std::clamp(127 - row, 0, 127);
}

int RollView::HighestVisibleKey() const noexcept
{
    return std::clamp(127 - topPixel / keyHeight, 0, 127);
}

double ClampZoom(double pixelsPerTick)
{
    return std::clamp(pixelsPerTick, kMinPixelsPerTick, kMaxPixelsPerTick);
}

double FitPixelsPerTick(std::uint64_t songTicks, int width)
{
    // An empty song or area falls back to the default zoom.
    if (songTicks == 0 || width <= 0) return ClampZoom(0.05);
    return ClampZoom(static_cast<double>(width) / static_cast<double>(songTicks));
}

double LeftTickKeeping(const RollView& view, int anchorX, double newPixelsPerTick)
{
    // At 0.1 pixels per tick, leftTick 1000 and anchorX 50 give anchor tick 1500; at a new zoom of
    // 0.2, the left tick becomes 1250.
    const double anchorTick = view.leftTick + anchorX / view.pixelsPerTick;
    return std::max(0.0, anchorTick - anchorX / newPixelsPerTick);
}

double FollowLeftTick(const RollView& view, std::uint64_t playTick)
{
    const auto tick = static_cast<double>(playTick);
    // Otherwise the playhead becomes the left edge.
    if (tick >= view.FirstVisibleTick() && tick < view.LastVisibleTick()) return view.leftTick;
    return tick;
}

std::vector<RulerBar> RulerBars(const SongTimeline& timeline, const RollView& view, int minBarPixels,
                                int minLabelPixels)
{
    std::vector<RulerBar> bars;
    if (view.width <= 0 || view.pixelsPerTick <= 0) return bars;
    const double last = view.LastVisibleTick();
    // The narrowest bar on screen sets the thinning for the whole ruler, so
    // that the step does not change half-way across.
    std::uint64_t shortest = UINT64_MAX;
    const auto first = timeline.BarBeatAt(static_cast<std::uint64_t>(view.leftTick)).bar;
    for (const MeterChange& meter : timeline.Meters()) {
        // Each meter's bar length, as the difference of two bar starts.
        const std::uint64_t ticks = timeline.BarStart(meter.bar + 1) - timeline.BarStart(meter.bar);
        if (ticks > 0) shortest = std::min(shortest, ticks);
    }
    const double barPixels = static_cast<double>(shortest) * view.pixelsPerTick;
    std::uint32_t step = 1;
    while (barPixels * step < minBarPixels && step < (1u << 30)) step *= 2;
    std::uint32_t labelStep = step;
    while (barPixels * labelStep < minLabelPixels && labelStep < (1u << 30)) labelStep *= 2;

    // Bar numbers on the grid of `step` from bar 1, so that scrolling keeps the same bars.
    std::uint32_t bar = first - (first - 1) % step;
    for (;; bar += step) {
        const std::uint64_t tick = timeline.BarStart(bar);
        if (static_cast<double>(tick) > last) break;
        const int x = static_cast<int>(std::floor(view.XAt(static_cast<double>(tick))));
        // Bars up to minLabelPixels left of the area are kept so a label cut by the edge still
        // shows.
        if (x >= -minLabelPixels) bars.push_back({bar, x, (bar - 1) % labelStep == 0});
        // Stops before bar + step would overflow.
        if (bar > UINT32_MAX - step) break;
    }
    return bars;
}

}  // namespace tamsel::songview
