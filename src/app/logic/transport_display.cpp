/*
 * Turns song times into the transport row's texts and slider positions. FormatClock and
 * FormatBarBeat build the strings. SliderScale picks an integer step so that a song of any length
 * fits an int slider. DescribeTransport combines them: it uses the held song's position and length
 * when the engine holds one, and otherwise the loaded song's length at time zero.
 */
#include "app/logic/transport_display.h"

#include <algorithm>
#include <limits>

namespace tamsel::app {

using std::chrono::nanoseconds;

std::string FormatClock(nanoseconds time)
{
    // Flooring rounds a negative time such as -0.5 s down to -1, and the max turns it into 0; 3725
    // s takes the hours branch and gives 1:02:05.
    const long long seconds = std::max<long long>(0, std::chrono::floor<std::chrono::seconds>(time).count());
    const auto twoDigits = [](long long value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (seconds < 3600) return std::to_string(seconds / 60) + ":" + twoDigits(seconds % 60);
    return std::to_string(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60);
}

std::string FormatBarBeat(const BarBeat& position)
{
    return std::to_string(position.bar) + ":" + std::to_string(position.beat);
}

std::string FormatElapsedAndTotal(nanoseconds elapsed, nanoseconds total)
{
    return FormatClock(elapsed) + " / " + FormatClock(total);
}

SliderScale::SliderScale(nanoseconds length) : m_Length(std::max(length, nanoseconds(0)))
{
    constexpr auto kMaxSteps = static_cast<std::int64_t>(std::numeric_limits<int>::max());
    const std::int64_t millisecond = std::chrono::nanoseconds(std::chrono::milliseconds(1)).count();
    // The step that keeps the slider's whole range within an int.
    const std::int64_t fitting = m_Length.count() / kMaxSteps + 1;
    // A step is never finer than a millisecond; a 10-minute song (6e11 ns) gives fitting 280 ns,
    // so the step stays 1 ms and the maximum is 600000.
    m_Step = nanoseconds(std::max(millisecond, fitting));
    m_Maximum = static_cast<int>(m_Length.count() / m_Step.count());
}

int SliderScale::ValueAt(nanoseconds time) const
{
    const nanoseconds clamped = std::clamp(time, nanoseconds(0), m_Length);
    return static_cast<int>(std::min<std::int64_t>(clamped.count() / m_Step.count(), m_Maximum));
}

nanoseconds SliderScale::TimeAt(int value) const
{
    const std::int64_t steps = std::clamp(value, 0, m_Maximum);
    return std::min(nanoseconds(steps * m_Step.count()), m_Length);
}

TransportDisplay DescribeTransport(const std::optional<PlaybackPosition>& position, nanoseconds heldLength,
                                   const SongTimeline& loaded)
{
    const nanoseconds length = position ? heldLength : loaded.Length();
    // With no held song the time is 0; a held position past its length lands on the slider's end.
    const nanoseconds time = position ? std::clamp(position->time, nanoseconds(0), length) : nanoseconds(0);
    const SliderScale scale(length);
    TransportDisplay display;
    display.length = length;
    display.sliderMaximum = scale.Maximum();
    display.sliderValue = scale.ValueAt(time);
    display.timeText = FormatElapsedAndTotal(time, length);
    display.barBeatText = FormatBarBeat(position ? position->barBeat : loaded.BarBeatAt(0));
    return display;
}

}  // namespace tamsel::app
