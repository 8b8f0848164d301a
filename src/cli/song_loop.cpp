/*
 * Turns the loop a song marks for itself into song times, with a warning on standard error when
 * its marks are faulty. The fault and the loop from FindLoopPoints are handled apart.
 */
#include "cli/song_loop.h"

#include <cstdio>

#include "cli/shown_name.h"
#include "model/loop_points.h"
#include "model/song_timeline.h"

namespace tamsel::cli {

std::optional<LoopRange> SongLoopPoints(const CMidi& song, const std::filesystem::path& file, bool& faulty)
{
    const FoundLoopPoints found = FindLoopPoints(song);
    if (found.fault) {
        faulty = true;
        const char* why = "";
        switch (*found.fault) {
        case LoopPointsFault::EndNotAfterStart: why = "its loopEnd marker is not after its loopStart marker"; break;
        case LoopPointsFault::EmptyLoop: why = "its loop (controller 111) starts at its very end"; break;
        case LoopPointsFault::HoldsNoNote: why = "no note starts inside its loop"; break;
        }
        std::fprintf(stderr, "tamsel-cli: warning: %s: %s; it plays without a loop of its own\n", ShownName(file).c_str(), why);
    }
    // A fault does not end the call, so a loop found alongside it is still returned.
    if (!found.loop) return std::nullopt;
    // The timeline is built only once there is a loop whose ticks need times.
    const SongTimeline timeline = SongTimeline::FromSong(song);
    return LoopRange{timeline.TimeAt(found.loop->startTick), timeline.TimeAt(found.loop->endTick)};
}

}  // namespace tamsel::cli
