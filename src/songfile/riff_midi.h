#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tamsel {

// A run of bytes in a file.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What an .rmi file (RIFF "RMID") holds beside the wrapping.
struct RiffMidi {
    ByteRange smf;  // the "data" chunk: a Standard MIDI File
    // The embedded SoundFont's whole "RIFF....sfbk" chunk, which is an .sf2
    // file as it stands.
    std::optional<ByteRange> soundFont;
    bool soundFontBroken = false;  // a SoundFont was there, its chunks did not hold together
    bool dlsLeftOut = false;       // a DLS bank was there; it is not played
};

enum class RiffMidiFault : std::uint8_t {
    NotRiffMidi,    // no "RIFF" ... "RMID" at the start
    LengthPastEnd,  // a chunk runs past its container or the file
    NoDataChunk,    // no "data" chunk with the song
};

struct RiffMidiRead {
    std::optional<RiffMidi> contents;  // when there is no fault
    std::optional<RiffMidiFault> fault;
    std::uint64_t faultOffset = 0;  // the file offset of the chunk at fault
};

// Whether a file's first bytes say it is an .rmi file.
[[nodiscard]] bool IsRiffMidi(std::span<const std::uint8_t> firstBytes) noexcept;

// Finds the song and the embedded banks of an .rmi file held in memory.
// Never reads outside `bytes`.
[[nodiscard]] RiffMidiRead ReadRiffMidi(std::span<const std::uint8_t> bytes);

}  // namespace tamsel
