#include "songfile/riff_midi.h"

#include <string_view>

namespace tamsel {

namespace {

constexpr std::size_t kChunkHeader = 8;

std::string_view FourCc(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return {reinterpret_cast<const char*>(bytes.data() + at), 4};
}

std::uint32_t LittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

struct Chunk {
    std::string_view id;
    std::size_t offset;  // of the header
    std::size_t size;    // of the body
};

// Walks the chunks from `begin` to `end`, calling `visit` for each; false
// when one runs past `end`, with `badOffset` set to where.
template <typename Visit>
bool WalkChunks(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end, std::size_t& badOffset,
                Visit&& visit)
{
    std::size_t position = begin;
    while (position < end) {
        if (end - position < kChunkHeader) {
            badOffset = position;
            return false;
        }
        const std::size_t size = LittleEndian32(bytes, position + 4);
        if (size > end - position - kChunkHeader) {
            badOffset = position;
            return false;
        }
        visit(Chunk{FourCc(bytes, position), position, size});
        // Bodies of odd size are padded to even; writers often leave the
        // last pad byte out.
        position += kChunkHeader + size + (size & 1);
    }
    return true;
}

// A SoundFont's three lists, each whole, inside its RIFF chunk.
bool SoundFontHoldsTogether(std::span<const std::uint8_t> bytes, const Chunk& riff)
{
    bool info = false;
    bool samples = false;
    bool presets = false;
    std::size_t badOffset = 0;
    const bool whole = WalkChunks(bytes, riff.offset + kChunkHeader + 4, riff.offset + kChunkHeader + riff.size,
                                  badOffset, [&](const Chunk& chunk) {
                                      if (chunk.id != "LIST" || chunk.size < 4) return;
                                      const std::string_view list = FourCc(bytes, chunk.offset + kChunkHeader);
                                      info = info || list == "INFO";
                                      samples = samples || list == "sdta";
                                      presets = presets || list == "pdta";
                                  });
    return whole && info && samples && presets;
}

}  // namespace

bool IsRiffMidi(std::span<const std::uint8_t> firstBytes) noexcept
{
    return firstBytes.size() >= 12 && FourCc(firstBytes, 0) == "RIFF" && FourCc(firstBytes, 8) == "RMID";
}

RiffMidiRead ReadRiffMidi(std::span<const std::uint8_t> bytes)
{
    RiffMidiRead read;
    if (!IsRiffMidi(bytes)) {
        read.fault = RiffMidiFault::NotRiffMidi;
        return read;
    }
    const std::size_t formSize = LittleEndian32(bytes, 4);
    if (formSize < 4 || formSize > bytes.size() - kChunkHeader) {
        read.fault = RiffMidiFault::LengthPastEnd;
        return read;
    }
    RiffMidi contents;
    bool haveSmf = false;
    std::size_t badOffset = 0;
    const bool whole = WalkChunks(bytes, 12, kChunkHeader + formSize, badOffset, [&](const Chunk& chunk) {
        const ByteRange body{chunk.offset + kChunkHeader, chunk.size};
        if (chunk.id == "data" && !haveSmf) {
            contents.smf = body;
            haveSmf = true;
        } else if (chunk.id == "DLS ") {
            contents.dlsLeftOut = true;
        } else if (chunk.id == "RIFF" && chunk.size >= 4) {
            const std::string_view form = FourCc(bytes, body.offset);
            if (form == "DLS ") {
                contents.dlsLeftOut = true;
            } else if (form == "sfbk" && !contents.soundFont && !contents.soundFontBroken) {
                if (SoundFontHoldsTogether(bytes, chunk)) {
                    contents.soundFont = ByteRange{chunk.offset, kChunkHeader + chunk.size};
                } else {
                    contents.soundFontBroken = true;
                }
            }
        }
    });
    if (!whole) {
        read.fault = RiffMidiFault::LengthPastEnd;
        read.faultOffset = badOffset;
    } else if (!haveSmf) {
        read.fault = RiffMidiFault::NoDataChunk;
    } else {
        read.contents = contents;
    }
    return read;
}

}  // namespace tamsel
