/*
 * Turns playback keys into engine calls and builds the one-line status text shown while playing.
 * ApplyKey reads the engine's position and transport once, then changes the engine through Pause,
 * Resume, Seek or SetTransport. StatusLine only reads the engine, formatting song times with Clock
 * and a loop's ends with LoopClock. Both accept an engine that has no position yet, which they
 * treat as time zero or as nothing to step from.
 */
#include "cli/play_controls.h"

#include <cstdio>

#include "cli/play_options.h"

namespace tamsel::cli {

std::string Clock(std::chrono::nanoseconds time)
{
    // The cast truncates toward zero, so 59.9 s shows as 0:59, and 125 s gives 2 minutes and 5
    // seconds, shown as 2:05.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    return text;
}

namespace {

// A loop's end as given to --loop, which may be a fraction of a second.
std::string LoopClock(std::chrono::nanoseconds time)
{
    // Hundredths rather than whole seconds, since a loop end may be fractional: 83.456 s is 83456
    // ms, then 8345 hundredths, shown as 1:23.45.
    const long long hundredths = std::chrono::duration_cast<std::chrono::milliseconds>(time).count() / 10;
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

}  // namespace

void ApplyKey(PlaybackEngine& engine, PlayKey key)
{
    const auto position = engine.Position();
    TransportSettings transport = engine.Transport();
    switch (key) {
    case PlayKey::PauseResume:
        if (engine.IsPaused()) {
            engine.Resume();
        } else {
            engine.Pause();
        }
        break;
    case PlayKey::Back:
        // Without a position there is nothing to step from, so the key does nothing; a target
        // below zero or past the end is passed on to the engine as it is.
        if (position) engine.Seek(position->time - kSeekStep);
        break;
    case PlayKey::Forward:
        if (position) engine.Seek(position->time + kSeekStep);
        break;
    case PlayKey::Restart: engine.Seek(std::chrono::nanoseconds(0)); break;
    case PlayKey::Faster:
    case PlayKey::Slower:
        // The transport copy taken above keeps transpose, volume and the other settings unchanged;
        // only the speed moves by one step.
        transport.speed = NextSpeed(transport.speed, key == PlayKey::Faster);
        engine.SetTransport(transport);
        break;
    // These keys need the list of songs or the loop around the engine, so the engine is left
    // untouched.
    case PlayKey::NextSong:
    case PlayKey::PreviousSong:
    case PlayKey::Quit: break;
    }
}

std::string StatusLine(const PlaybackEngine& engine, std::string_view place)
{
    const auto position = engine.Position();
    const TransportSettings& transport = engine.Transport();
    // Before any position exists, the line shows 0:00 and a value-initialised BarBeat.
    const auto time = position ? position->time : std::chrono::nanoseconds(0);
    const BarBeat barBeat = position ? position->barBeat : BarBeat{};
    char text[160];
    std::snprintf(text, sizeof text, "%s / %s  bar %u:%u  speed %.2fx  key %+d", Clock(time).c_str(), Clock(engine.Length()).c_str(),
                  barBeat.bar, barBeat.beat, transport.speed, transport.transpose);
    std::string line = std::string(place) + text;
    // The loop part is added only while the engine has a loop set.
    if (const auto loop = engine.Loop()) line += "  loop " + LoopClock(loop->from) + "-" + LoopClock(loop->to);
    if (position && position->paused) line += "  (paused)";
    return line;
}

}  // namespace tamsel::cli
