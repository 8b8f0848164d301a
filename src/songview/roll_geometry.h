#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/song_timeline.h"

namespace tamsel::songview {

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Where the note area of the piano roll stands: ticks run left to right from
// `leftTick`, keys bottom (0) to top (127), each `keyHeight` pixels tall.
// Coordinates are relative to the note area's top-left corner.
struct RollView {
    double pixelsPerTick = 0.05;
    double leftTick = 0;
    int keyHeight = 8;
    int topPixel = 0;  // how far the key rows are scrolled down from key 127's top
    int width = 0;
    int height = 0;
    friend bool operator==(const RollView&, const RollView&) = default;

    [[nodiscard]] int ContentHeight() const noexcept { return 128 * keyHeight; }
    [[nodiscard]] double XAt(double tick) const noexcept { return (tick - leftTick) * pixelsPerTick; }
    [[nodiscard]] int KeyTop(int key) const noexcept { return (127 - key) * keyHeight - topPixel; }
    // The tick under x (clamped at 0).
    [[nodiscard]] std::uint64_t TickAt(int x) const noexcept;
    // The key under y, or nothing above key 127 or below key 0.
    [[nodiscard]] std::optional<int> KeyAt(int y) const noexcept;
    // The first and last tick the area shows.
    [[nodiscard]] double FirstVisibleTick() const noexcept { return leftTick; }
    [[nodiscard]] double LastVisibleTick() const noexcept { return leftTick + width / pixelsPerTick; }
    // The lowest and highest key with a row at least partly on screen.
    [[nodiscard]] int LowestVisibleKey() const noexcept;
    [[nodiscard]] int HighestVisibleKey() const noexcept;
};

// floor() for pixel coordinates, without a call into the maths library:
// painting a whole song takes this for every note.
[[nodiscard]] inline int FloorToInt(double value) noexcept
{
    const auto truncated = static_cast<int>(value);
    return value < truncated ? truncated - 1 : truncated;
}

// The pixel column of a tick, as the note bars place their ends. Monotone: a
// later tick never falls left of an earlier one, which merging notes into
// bars relies on. Far columns are clamped, well outside any area.
class TickColumns {
public:
    explicit TickColumns(const RollView& view) noexcept
        : m_Scale(view.pixelsPerTick), m_Offset(-view.leftTick * view.pixelsPerTick)
    {
    }
    [[nodiscard]] int operator()(std::uint64_t tick) const noexcept
    {
        const double x = static_cast<double>(tick) * m_Scale + m_Offset;
        return FloorToInt(x < -kFar ? -kFar : x > kFar ? kFar : x);
    }

private:
    static constexpr double kFar = 1e9;
    double m_Scale;
    double m_Offset;
};

// The rectangle of a note: from its start to its end, at least one pixel wide.
[[nodiscard]] inline PixelRect NoteRect(const RollView& view, std::uint32_t start, std::uint32_t length, int key)
{
    const int left = FloorToInt(view.XAt(start));
    const int right = FloorToInt(view.XAt(static_cast<double>(start) + length));
    return {left, view.KeyTop(key), right - left > 1 ? right - left : 1, view.keyHeight};
}

// Zoom: pixels per tick for the whole song to fit `width`, and the limits a zoom is kept within.
[[nodiscard]] double FitPixelsPerTick(std::uint64_t songTicks, int width);
inline constexpr double kMinPixelsPerTick = 1e-5;
inline constexpr double kMaxPixelsPerTick = 4.0;
[[nodiscard]] double ClampZoom(double pixelsPerTick);
// The left tick that keeps `anchorX` over the same tick when the zoom changes.
[[nodiscard]] double LeftTickKeeping(const RollView& view, int anchorX, double newPixelsPerTick);
// Where follow playback puts the view: unchanged while the playhead stays
// inside it, a page on when it leaves the right edge (or jumps back).
[[nodiscard]] double FollowLeftTick(const RollView& view, std::uint64_t playTick);

// One bar line of the ruler; `labelled` bars carry their number.
struct RulerBar {
    std::uint32_t bar;
    int x;
    bool labelled;
    friend bool operator==(const RulerBar&, const RulerBar&) = default;
};
// The bar lines of the visible ticks. Bars closer than `minBarPixels` are
// thinned to every 2nd, 4th, 8th... bar; labels keep `minLabelPixels` apart.
[[nodiscard]] std::vector<RulerBar> RulerBars(const SongTimeline& timeline, const RollView& view,
                                              int minBarPixels = 4, int minLabelPixels = 40);

}  // namespace tamsel::songview
