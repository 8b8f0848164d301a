// Reads arbitrary bytes as an .rmi file. What it finds must lie inside the
// bytes, the song must not be empty, and a SoundFont it hands out must start
// as an .sf2 file does.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "songfile/riff_midi.h"

namespace {

bool Inside(const tamsel::ByteRange& range, std::size_t size)
{
    return range.offset <= size && range.length <= size - range.offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tamsel::RiffMidiRead read = tamsel::ReadRiffMidi({data, size});
    if (read.contents.has_value() == read.fault.has_value()) std::abort();
    if (!read.contents) return 0;
    if (!Inside(read.contents->smf, size) || read.contents->smf.length == 0) std::abort();
    if (read.contents->bankOffset < 0 || read.contents->bankOffset > 127) std::abort();
    if (const auto& soundFont = read.contents->soundFont) {
        if (!Inside(*soundFont, size) || soundFont->length < 12) std::abort();
        if (std::memcmp(data + soundFont->offset, "RIFF", 4) != 0 || std::memcmp(data + soundFont->offset + 8, "sfbk", 4) != 0) {
            std::abort();
        }
    }
    return 0;
}
