// Reads arbitrary bytes as a playback file, straight into a timed song. When
// that is accepted, the file reader must find no fault in the same bytes and
// the model it reads must play exactly the same messages at the same times.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "model/smf_codec.h"
#include "playback/timed_song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamsel;
    const std::optional<TimedSong> direct = TimedSong::FromCleanFile({data, size});
    if (!direct) return 0;
    CMidi song;
    CollectingDiagnostics faults;
    ReadStandardMidi({data, size}, song, faults);
    if (!faults.Empty()) {
        std::fprintf(stderr, "read straight although the reader finds fault %d at %llu\n",
                     static_cast<int>(faults.Reports()[0].fault),
                     static_cast<unsigned long long>(faults.Reports()[0].offset));
        std::abort();
    }
    const TimedSong model = TimedSong::FromSong(song);
    if (direct->Size() != model.Size() || direct->Length() != model.Length() || direct->LongestMessage() != model.LongestMessage()) {
        std::fprintf(stderr, "read straight: %zu messages, through the model: %zu\n", direct->Size(), model.Size());
        std::abort();
    }
    const SongTimeline& a = direct->Timeline();
    const SongTimeline& b = model.Timeline();
    const auto sameTempos = std::ranges::equal(a.Tempos(), b.Tempos(), [](const auto& x, const auto& y) {
        return x.tick == y.tick && x.microsecondsPerQuarter == y.microsecondsPerQuarter;
    });
    const auto sameMeters = std::ranges::equal(a.Meters(), b.Meters(), [](const auto& x, const auto& y) {
        return x.tick == y.tick && x.bar == y.bar && x.numerator == y.numerator && x.denominatorPower == y.denominatorPower;
    });
    if (!sameTempos || !sameMeters || a.LengthTicks() != b.LengthTicks()) {
        std::fprintf(stderr, "read straight, the song keeps other tempos, meters or length\n");
        std::abort();
    }
    for (std::size_t i = 0; i < model.Size(); ++i) {
        if (direct->Time(i) != model.Time(i) || !std::ranges::equal(direct->Message(i), model.Message(i))) {
            std::fprintf(stderr, "message %zu differs\n", i);
            std::abort();
        }
    }
    return 0;
}
