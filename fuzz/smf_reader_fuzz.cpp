// Reads arbitrary bytes as a Standard MIDI File. Whatever was read must be
// saved as a file that reads back without a message and writes again byte
// for byte. Only a format or frame rate that the reader does not know stays
// as it was read, and is reported again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "model/smf_codec.h"

namespace {

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tamsel;
    CMidi song;
    CollectingDiagnostics first;
    ReadStandardMidi({data, size}, song, first);
    // Tens of thousands of announced, mostly empty tracks make a round trip
    // hundreds of times slower and check nothing that a few tracks do not.
    if (song.Tracks().size() > 256) return 0;
    const std::string written = WriteStandardMidi(song);

    CMidi again;
    CollectingDiagnostics faults;
    ReadStandardMidi(Bytes(written), again, faults);
    for (const Diagnostic& fault : faults.Reports()) {
        const bool keptHeader = (fault.fault == ReadFault::Format || fault.fault == ReadFault::FrameRate) &&
                                std::ranges::any_of(first.Reports(), [&](const Diagnostic& d) { return d.fault == fault.fault; });
        if (keptHeader) continue;
        std::fprintf(stderr, "what we wrote reads back with fault %d at %llu\n", static_cast<int>(fault.fault),
                     static_cast<unsigned long long>(fault.offset));
        std::abort();
    }
    if (WriteStandardMidi(again) != written) {
        std::fprintf(stderr, "what we wrote does not write again byte for byte\n");
        std::abort();
    }
    return 0;
}
