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

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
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

// The length of the Standard MIDI File at `begin`, by its own chunks: the
// header and as many track chunks as it declares, the last one cut at `end`.
// All up to `end` when it does not start with a header.
std::size_t SmfLength(std::span<const std::uint8_t> bytes, std::size_t begin, std::size_t end)
{
    constexpr std::size_t kSmfChunkHeader = 8;
    if (end - begin < kSmfChunkHeader || FourCc(bytes, begin) != "MThd") return end - begin;
    std::size_t position = begin;
    std::size_t tracksLeft = 0;
    for (bool header = true; position < end; header = false) {
        if (end - position < kSmfChunkHeader) return end - begin;
        const std::string_view id = FourCc(bytes, position);
        if (!header && (id != "MTrk" || tracksLeft == 0)) break;
        const std::size_t size = BigEndian32(bytes, position + 4);
        if (size > end - position - kSmfChunkHeader) return end - begin;
        if (header) tracksLeft = size >= 4 ? (std::size_t{bytes[position + 10]} << 8 | bytes[position + 11]) : 0;
        else --tracksLeft;
        position += kSmfChunkHeader + size;
    }
    return position - begin;
}

// Whether a chunk that fits before `end` starts at `position`, or the
// container ends there.
bool ChunkStartsAt(std::span<const std::uint8_t> bytes, std::size_t position, std::size_t end)
{
    if (position >= end) return true;
    if (end - position < kChunkHeader) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (bytes[position + i] < 0x20 || bytes[position + i] > 0x7E) return false;
    }
    return LittleEndian32(bytes, position + 4) <= end - position - kChunkHeader;
}

// Up to the first NUL: INFO texts are often written with their terminator.
std::string InfoText(std::span<const std::uint8_t> body)
{
    std::string text(reinterpret_cast<const char*>(body.data()), body.size());
    return text.substr(0, text.find('\0'));
}

void ReadInfoList(std::span<const std::uint8_t> bytes, const Chunk& list, RiffMidi& contents)
{
    std::size_t badOffset = 0;
    // A sub-chunk that runs past the list ends it; those before it count.
    (void)WalkChunks(bytes, list.offset + kChunkHeader + 4, list.offset + kChunkHeader + list.size, badOffset,
                     [&](const Chunk& chunk) {
                         const auto body = bytes.subspan(chunk.offset + kChunkHeader, chunk.size);
                         if (chunk.id == "DBNK") {
                             // Two bytes; an offset outside 0 to 127 is no offset the format knows.
                             if (chunk.size == 2 && body[1] == 0 && body[0] <= 127) contents.bankOffset = body[0];
                             return;
                         }
                         std::string* text = chunk.id == "INAM"   ? &contents.info.name
                                             : chunk.id == "IART" ? &contents.info.artist
                                             : chunk.id == "ICOP" ? &contents.info.copyright
                                             : chunk.id == "ICMT" ? &contents.info.comment
                                             : chunk.id == "IENC" ? &contents.info.encoding
                                             : chunk.id == "MENC" ? &contents.info.songEncoding
                                                                  : nullptr;
                         if (text) *text = InfoText(body);
                     });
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
    // Writers that stream the file leave the length 0 or -1, or fill it in
    // wrong: the file's own end is the better guide then.
    std::size_t end = kChunkHeader + LittleEndian32(bytes, 4);
    if (end < 12 || end > bytes.size()) {
        read.warnings.push_back({RiffMidiFault::FormLength, 0});
        end = bytes.size();
    }
    RiffMidi contents;
    bool haveSmf = false;
    std::optional<std::size_t> pastEnd;
    for (std::size_t position = 12; position < end;) {
        const std::size_t room = end - position;
        const std::size_t size = room < kChunkHeader ? 0 : LittleEndian32(bytes, position + 4);
        if (room < kChunkHeader || size > room - kChunkHeader) {
            const std::string_view id = room < 4 ? std::string_view() : FourCc(bytes, position);
            const std::string_view form = room < kChunkHeader + 4 ? std::string_view() : FourCc(bytes, position + kChunkHeader);
            if (id == "data" && !haveSmf && room >= kChunkHeader) {
                const std::size_t length = SmfLength(bytes, position + kChunkHeader, end);
                read.warnings.push_back({RiffMidiFault::DataLength, position});
                if (length > 0) {
                    contents.smf = {position + kChunkHeader, length};
                    haveSmf = true;
                }
                // A chunk after the song, if the file has one, starts on an even offset.
                position += kChunkHeader + length + (length & 1);
                continue;
            }
            if (id == "RIFF" && form == "sfbk" && !contents.soundFont) {
                contents.soundFontBroken = true;  // cut short: said as any broken SoundFont is
            } else if (id == "RIFF" && form == "DLS ") {
                contents.dlsLeftOut = true;
            } else if (haveSmf) {
                read.warnings.push_back({RiffMidiFault::ChunkPastEnd, position});
            }
            pastEnd = position;
            break;
        }
        const Chunk chunk{FourCc(bytes, position), position, size};
        const ByteRange body{position + kChunkHeader, size};
        if (chunk.id == "data" && !haveSmf && size > 0) {
            contents.smf = body;
            haveSmf = true;
            // A data chunk that claims more than its song, ending inside the
            // chunk after it: the song's own chunks tell where that one starts.
            if (!ChunkStartsAt(bytes, body.offset + size + (size & 1), end)) {
                const std::size_t length = SmfLength(bytes, body.offset, body.offset + size);
                const std::size_t next = body.offset + length + (length & 1);
                if (length < size && ChunkStartsAt(bytes, next, end)) {
                    read.warnings.push_back({RiffMidiFault::DataLength, position});
                    contents.smf.length = length;
                    position = next;
                    continue;
                }
            }
        } else if (chunk.id == "DLS ") {
            contents.dlsLeftOut = true;
        } else if (chunk.id == "LIST" && size >= 4 && FourCc(bytes, body.offset) == "INFO") {
            ReadInfoList(bytes, chunk, contents);
        } else if (chunk.id == "RIFF" && size >= 4) {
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
        // Bodies of odd size are padded to even; writers often leave the
        // last pad byte out.
        position += kChunkHeader + size + (size & 1);
    }
    if (!haveSmf) {
        read.fault = pastEnd ? RiffMidiFault::LengthPastEnd : RiffMidiFault::NoDataChunk;
        read.faultOffset = pastEnd.value_or(0);
        read.warnings.clear();
    } else {
        read.contents = contents;
    }
    return read;
}

}  // namespace tamsel
