#include <gtest/gtest.h>

#include "song_builder.h"
#include "songview/roll_geometry.h"
#include "songview/roll_plan.h"

namespace tamsel::songview::test {
namespace {

RollView View(double pixelsPerTick, double leftTick = 0, int topPixel = 0, int width = 800, int height = 400)
{
    RollView view;
    view.pixelsPerTick = pixelsPerTick;
    view.leftTick = leftTick;
    view.keyHeight = 8;
    view.topPixel = topPixel;
    view.width = width;
    view.height = height;
    return view;
}

TEST(RollGeometryTest, MapsNotesToRectangles)
{
    struct Case {
        RollView view;
        std::uint32_t start;
        std::uint32_t length;
        int key;
        PixelRect rect;
    } cases[] = {
        // One quarter (480 ticks) is 48 pixels at 0.1 pixels a tick.
        {View(0.1), 480, 480, 127, {48, 0, 48, 8}},
        {View(0.1), 480, 480, 60, {48, 67 * 8, 48, 8}},
        {View(0.1), 0, 0, 0, {0, 127 * 8, 1, 8}},  // no length still shows one pixel
        // Scrolled right and down.
        {View(0.1, 960, 100), 480, 480, 60, {-48, 67 * 8 - 100, 48, 8}},
        // The whole song at a small zoom: sub-pixel notes keep one pixel.
        {View(0.001), 1000, 10, 64, {1, 63 * 8, 1, 8}},
        // One bar filling the area.
        {View(800.0 / 1920), 1920, 480, 72, {800, 55 * 8, 200, 8}},
        // Pixel edges come from the start and the end, so neighbours never overlap.
        {View(0.3), 5, 5, 60, {1, 67 * 8, 2, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteRect(c.view, c.start, c.length, c.key), c.rect)
            << c.start << "+" << c.length << " key " << c.key << " at " << c.view.pixelsPerTick;
    }
}

TEST(RollGeometryTest, HitTestsTicksAndKeys)
{
    const RollView view = View(0.1, 480, 4);
    struct Case {
        int x;
        int y;
        std::uint64_t tick;
        std::optional<int> key;
    } cases[] = {
        {0, 0, 480, 127}, {10, 3, 580, 127}, {10, 4, 580, 126}, {-48, 8 * 127 - 4, 0, 0}, {-100, 8 * 128, 0, std::nullopt},
        {0, -5, 480, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.TickAt(c.x), c.tick) << c.x;
        EXPECT_EQ(view.KeyAt(c.y), c.key) << c.y;
    }
    EXPECT_EQ(view.HighestVisibleKey(), 127);
    EXPECT_EQ(view.LowestVisibleKey(), 127 - (4 + 399) / 8);
}

TEST(RollGeometryTest, ZoomsAroundAnAnchorAndFollowsThePlayhead)
{
    EXPECT_DOUBLE_EQ(FitPixelsPerTick(96'000, 960), 0.01);
    EXPECT_DOUBLE_EQ(FitPixelsPerTick(0, 960), 0.05);
    EXPECT_DOUBLE_EQ(ClampZoom(100), kMaxPixelsPerTick);
    // The tick under x = 100 stays under it.
    const RollView view = View(0.1, 1000);
    const double left = LeftTickKeeping(view, 100, 0.2);
    EXPECT_DOUBLE_EQ(left + 100 / 0.2, 1000 + 100 / 0.1);
    EXPECT_DOUBLE_EQ(LeftTickKeeping(View(0.1, 0), 100, 0.05), 0.0);  // never before the song
    // 800 pixels show 8000 ticks from 1000.
    EXPECT_DOUBLE_EQ(FollowLeftTick(view, 5000), 1000);
    EXPECT_DOUBLE_EQ(FollowLeftTick(view, 9000), 9000);
    EXPECT_DOUBLE_EQ(FollowLeftTick(view, 500), 500);
}

Bytes Tempo(std::uint32_t micros)
{
    return {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
            static_cast<std::uint8_t>(micros)};
}
Bytes Meter(std::uint8_t numerator, std::uint8_t power) { return {0xFF, 0x58, 0x04, numerator, power, 24, 8}; }

std::vector<std::uint32_t> Numbers(const std::vector<RulerBar>& bars, bool labelledOnly)
{
    std::vector<std::uint32_t> numbers;
    for (const RulerBar& bar : bars)
        if (!labelledOnly || bar.labelled) numbers.push_back(bar.bar);
    return numbers;
}

TEST(RollGeometryTest, NumbersTheRulerFromTheTimeSignatures)
{
    // Two bars of 4/4, then 3/4 from tick 3840, then 6/8 from bar 5; a tempo
    // change moves no bar line, as the roll runs in ticks.
    const CMidi song =
        SongOf({{3840, 0, Meter(3, 2)}, {3840 + 2 * 1440, 0, Meter(6, 3)}, {1000, 0, Tempo(250'000)}}, 20'000);
    const auto timeline = SongTimeline::FromSong(song);
    {
        const auto bars = RulerBars(timeline, View(0.05, 0, 0, 400));  // 8000 ticks
        ASSERT_EQ(bars.size(), 5u);  // bar 6 starts at tick 8160
        EXPECT_EQ(bars[0], (RulerBar{1, 0, true}));
        EXPECT_EQ(bars[1], (RulerBar{2, 96, true}));
        EXPECT_EQ(bars[2], (RulerBar{3, 192, true}));
        EXPECT_EQ(bars[3], (RulerBar{4, 264, true}));
        EXPECT_EQ(bars[4], (RulerBar{5, 336, true}));
    }
    // Scrolled to the middle of bar 3: the ruler starts with the bar that began before the edge.
    {
        const auto bars = RulerBars(timeline, View(0.05, 4000, 0, 200));
        EXPECT_EQ(Numbers(bars, false), (std::vector<std::uint32_t>{3, 4, 5}));
        EXPECT_EQ(bars[0].x, -8);
    }
    // The whole song in 100 pixels: bars are thinned and labels spaced out, on a grid from bar 1.
    {
        const auto bars = RulerBars(timeline, View(100.0 / 20'000, 0, 0, 100), 4, 40);
        const auto lines = Numbers(bars, false);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], 1u);
        for (std::size_t i = 1; i < bars.size(); ++i) EXPECT_GE(bars[i].x - bars[i - 1].x, 4) << i;
        int lastLabel = -1000;
        for (const RulerBar& bar : bars) {
            if (!bar.labelled) continue;
            EXPECT_GE(bar.x - lastLabel, 40) << bar.bar;
            lastLabel = bar.x;
        }
        EXPECT_TRUE(bars[0].labelled);
    }
}

TEST(RollPlanTest, PaintsOnlyWhatIsVisibleAndMergesSubPixelNotes)
{
    std::vector<At> events;
    // Channel 0: ten notes of 10 ticks on key 60 back to back, then one long note.
    for (std::uint32_t i = 0; i < 10; ++i) {
        events.push_back({i * 10, 0, On(0, 60, static_cast<int>(10 + i))});
        events.push_back({i * 10 + 10, 0, Off(0, 60)});
    }
    events.push_back({2000, 0, On(0, 60)});
    events.push_back({6000, 0, Off(0, 60)});
    // Channel 1: a note far above the visible keys and one after the visible ticks.
    events.push_back({0, 0, On(1, 127)});
    events.push_back({100, 0, Off(1, 127)});
    events.push_back({9000, 0, On(1, 60)});
    events.push_back({9100, 0, Off(1, 60)});
    // Drums: a long note drawn as a short mark.
    events.push_back({1000, 0, On(9, 36)});
    events.push_back({3000, 0, Off(9, 36)});
    const NoteIndex index = NoteIndex::Build(SongOf(events, 10'000));

    std::vector<NoteBar> bars;
    // 0.01 pixels a tick: the ten short notes share pixel 0 and become one bar.
    RollView view = View(0.01, 0, 8 * 40, 80, 8 * 60);
    PlanNoteBars(index, view, {}, std::uint64_t{2500}, bars);
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].rect, (PixelRect{0, 67 * 8 - 320, 1, 8}));
    EXPECT_EQ(bars[0].velocity, 19);  // the loudest
    EXPECT_FALSE(bars[0].sounding);
    EXPECT_EQ(bars[1].rect, (PixelRect{20, 67 * 8 - 320, 40, 8}));
    EXPECT_TRUE(bars[1].sounding);
    EXPECT_EQ(bars[2].channel, kDrumChannel);
    EXPECT_EQ(bars[2].rect.width, kDrumMarkPixels);

    // Zoomed in so that each short note has its pixels: no merging, and
    // notes that ended before the left edge are left out.
    view = View(1.0, 50, 8 * 40, 3000, 8 * 60);
    PlanNoteBars(index, view, {}, std::nullopt, bars);
    ASSERT_EQ(bars.size(), 5u + 1 + 1);
    EXPECT_EQ(bars[0].rect.x, 0);
    EXPECT_EQ(bars[4].rect.x, 40);
    // A long note that started before the left edge still shows.
    PlanNoteBars(index, View(1.0, 3000, 8 * 40, 100, 8 * 60), {}, std::nullopt, bars);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].rect, (PixelRect{-1000, 67 * 8 - 320, 4000, 8}));

    // Hidden channels give nothing.
    PlanNoteBars(index, view, std::bitset<kChannelCount>(0x201), std::nullopt, bars);
    EXPECT_TRUE(bars.empty());
}

}  // namespace
}  // namespace tamsel::songview::test
