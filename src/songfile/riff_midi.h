#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tamsel {

// A run of bytes in a file.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The texts of an .rmi file's INFO list, as bytes (each up to its first NUL);
// empty where the file has none.
struct RiffMidiInfo {
    std::string name;       // INAM
    std::string artist;     // IART
    std::string copyright;  // ICOP
    std::string comment;    // ICMT
    std::string encoding;      // IENC: the encoding of the texts above, e.g. "utf-8"
    std::string songEncoding;  // MENC: the encoding of the song's own text events
    friend bool operator==(const RiffMidiInfo&, const RiffMidiInfo&) = default;
};

// Where an .rmi file's embedded SoundFont sits among the synthesizer's banks
// when the file does not say (no DBNK): one bank up.
inline constexpr int kDefaultEmbeddedBankOffset = 1;

// What an .rmi file (RIFF "RMID") holds beside the wrapping.
struct RiffMidi {
    ByteRange smf;  // the "data" chunk: a Standard MIDI File
    // The embedded SoundFont's whole "RIFF....sfbk" chunk, which is an .sf2
    // file as it stands.
    std::optional<ByteRange> soundFont;
    bool soundFontBroken = false;  // a SoundFont was there, its chunks did not hold together
    bool dlsLeftOut = false;       // a DLS bank was there; it is not played
    // DBNK: added to the embedded SoundFont's bank numbers (its drum kits too,
    // as FluidSynth applies it), 0 to 127.
    int bankOffset = kDefaultEmbeddedBankOffset;
    RiffMidiInfo info;
};

enum class RiffMidiFault : std::uint8_t {
    NotRiffMidi,    // no "RIFF" ... "RMID" at the start
    LengthPastEnd,  // a chunk runs past its container or the file, and no song is left
    NoDataChunk,    // no "data" chunk with the song, or only an empty one
    // Met on the way, the song read all the same:
    FormLength,   // the RIFF length does not fit the file: read up to the file's end
    DataLength,   // the data chunk claims more than there is: the song measured by its own chunks
    ChunkPastEnd  // a chunk after the song runs past the end: it and what follows are left out
};

struct RiffMidiWarning {
    RiffMidiFault fault;
    std::uint64_t offset;  // of the chunk at fault
    friend bool operator==(const RiffMidiWarning&, const RiffMidiWarning&) = default;
};

struct RiffMidiRead {
    std::optional<RiffMidi> contents;  // when there is no fault
    std::optional<RiffMidiFault> fault;
    std::uint64_t faultOffset = 0;  // the file offset of the chunk at fault
    std::vector<RiffMidiWarning> warnings;
};

// Whether a file's first bytes say it is an .rmi file.
[[nodiscard]] bool IsRiffMidi(std::span<const std::uint8_t> firstBytes) noexcept;

// Finds the song and the embedded banks of an .rmi file held in memory.
// Lengths that run past the file are cut to what it holds. Never reads
// outside `bytes`.
[[nodiscard]] RiffMidiRead ReadRiffMidi(std::span<const std::uint8_t> bytes);

}  // namespace tamsel
