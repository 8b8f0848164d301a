#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "model/song_timeline.h"
#include "playback/playback_engine.h"

namespace tamsel::app {

// "m:ss", or "h:mm:ss" from an hour on, rounded down to the second; times
// before zero show as 0:00.
[[nodiscard]] std::string FormatClock(std::chrono::nanoseconds time);
// "bar:beat", both counted from 1.
[[nodiscard]] std::string FormatBarBeat(const BarBeat& position);
// "elapsed / total", "1:23 / 4:56".
[[nodiscard]] std::string FormatElapsedAndTotal(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds total);

// Maps song time to the integer positions of a slider spanning the song:
// milliseconds, or coarser steps when a song is too long for an int of them.
class SliderScale {
public:
    explicit SliderScale(std::chrono::nanoseconds length);
    [[nodiscard]] int Maximum() const noexcept { return m_Maximum; }
    // Times outside the song land on its ends.
    [[nodiscard]] int ValueAt(std::chrono::nanoseconds time) const;
    [[nodiscard]] std::chrono::nanoseconds TimeAt(int value) const;

private:
    std::chrono::nanoseconds m_Length;
    std::chrono::nanoseconds m_Step;
    int m_Maximum;
};

// What the transport row shows.
struct TransportDisplay {
    std::chrono::nanoseconds length{0};  // what the slider spans
    int sliderMaximum = 0;
    int sliderValue = 0;
    std::string timeText;     // "1:23 / 4:56"
    std::string barBeatText;  // "12:3"
    friend bool operator==(const TransportDisplay&, const TransportDisplay&) = default;
};

// The row for the engine's held song at `position` (`heldLength` long), or,
// when none is held, for the loaded song at its beginning.
[[nodiscard]] TransportDisplay DescribeTransport(const std::optional<PlaybackPosition>& position,
                                                 std::chrono::nanoseconds heldLength, const SongTimeline& loaded);

}  // namespace tamsel::app
