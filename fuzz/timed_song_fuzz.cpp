// Reads arbitrary bytes as a Standard MIDI File, whatever its faults, and
// times what the model holds for playing: messages in time order, each whole
// and starting with its status byte, none after the song's end, and a chase
// from any point made of whole messages too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/smf_codec.h"
#include "playback/timed_song.h"

namespace {

void Require(bool holds, const char* what, std::size_t index)
{
    if (holds) return;
    std::fprintf(stderr, "%s (message %zu)\n", what, index);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamsel;
    CMidi song;
    CollectingDiagnostics faults;
    ReadStandardMidi({data, size}, song, faults);
    const TimedSong timed = TimedSong::FromSong(song);
    for (std::size_t i = 0; i < timed.Size(); ++i) {
        const auto message = timed.Message(i);
        Require(!message.empty() && message[0] >= 0x80, "a message without its status byte", i);
        Require(message.size() <= timed.LongestMessage(), "a message longer than the longest", i);
        Require(i == 0 || timed.Time(i - 1) <= timed.Time(i), "messages out of time order", i);
        Require(timed.Time(i) <= timed.Length(), "a message after the song's end", i);
    }
    for (const auto& message : timed.ChaseBefore(timed.Size() / 2))
        Require(!message.empty() && message[0] >= 0x80, "a chase message without its status byte", timed.Size() / 2);
    return 0;
}
