// Helper for pellomar_peers.sh:
//   pellomar_tool generate OUT.pmr      the benchmark's Pellomar file
//   pellomar_tool chords OUT.pmr        a file of chords on every line (5 million events from 1.8 MB)
//   pellomar_tool csv IN.pmr OUT.csv    its decoded events as midicsv text
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "io/file.h"
#include "pellomar_generate.h"
#include "songfile/song_file.h"

namespace {

using namespace tamsel;

// Wraps the bytes in double quotes and doubles each quote inside, as CSV does: the text a"b comes
// out as "a""b".
std::string Quoted(std::span<const std::uint8_t> text)
{
    std::string out = "\"";
    for (const std::uint8_t c : text) {
        if (c == '"') out += '"';
        out += static_cast<char>(c);
    }
    return out + "\"";
}

// The text bytes of a meta event after its length.
std::span<const std::uint8_t> MetaText(std::span<const std::uint8_t> message)
{
    // Byte 0 is the meta status and byte 1 its type. The length starts at byte 2 as a
    // variable-length number whose bytes with the top bit set carry on: for FF 03 81 48 the loop
    // stops at index 3, and the text starts at 4.
    std::size_t at = 2;
    while (at < message.size() && (message[at] & 0x80) != 0) ++at;
    // std::min turns a message that ends inside its length into an empty span instead of a subspan
    // past the end.
    return message.subspan(std::min(at + 1, message.size()));
}

// Ticks in the output are absolute, summed from the deltas. An event it cannot name ends the write
// with false, and the file keeps what was written so far.
bool WriteCsv(const CMidi& song, const char* path)
{
    std::ofstream out(path, std::ios::binary);
    out << "0, 0, Header, " << song.m_Header.m_Format << ", " << song.m_Header.m_TrackCount << ", "
        << song.m_Header.m_Division << "\n";
    int trackNumber = 1;
    for (const CMidiTrack& track : song.Tracks()) {
        out << trackNumber << ", 0, Start_track\n";
        // Reset for each track because each track's deltas count from that track's own start.
        std::uint64_t tick = 0;
        for (const CMidiObj& event : track.m_EventList) {
            tick += event.m_Delta;
            const auto m = event.Data();
            const std::string at = std::to_string(trackNumber) + ", " + std::to_string(tick) + ", ";
            const int ch = m[0] & 0x0F;
            // Channel messages are matched on the high nibble and continue to the next event;
            // anything else falls through to the system and meta checks below.
            switch (m[0] & 0xF0) {
            case 0x80: out << at << "Note_off_c, " << ch << ", " << +m[1] << ", " << +m[2] << "\n"; continue;
            case 0x90: out << at << "Note_on_c, " << ch << ", " << +m[1] << ", " << +m[2] << "\n"; continue;
            case 0xB0: out << at << "Control_c, " << ch << ", " << +m[1] << ", " << +m[2] << "\n"; continue;
            case 0xC0: out << at << "Program_c, " << ch << ", " << +m[1] << "\n"; continue;
            // Pitch bend joins two 7-bit bytes, low byte first: 00 40 gives 8192.
            case 0xE0: out << at << "Pitch_bend_c, " << ch << ", " << (m[1] | (m[2] << 7)) << "\n"; continue;
            default: break;
            }
            if (m[0] == 0xF0) {
                out << at << "System_exclusive, " << m.size() - 2;
                for (std::size_t i = 2; i < m.size(); ++i) out << ", " << +m[i];
                out << "\n";
            } else if (m[0] == 0xFF && m[1] == 0x2F) {
                out << at << "End_track\n";
            } else if (m[0] == 0xFF && m[1] == 0x51) {
                // Bytes 3 to 5 are the tempo in microseconds a quarter, high byte first: 07 A1 20
                // gives 500000.
                out << at << "Tempo, " << ((m[3] << 16) | (m[4] << 8) | m[5]) << "\n";
            } else if (m[0] == 0xFF && (m[1] == 0x01 || m[1] == 0x02 || m[1] == 0x03 || m[1] == 0x06)) {
                const char* kind = m[1] == 0x01 ? "Text_t" : m[1] == 0x02 ? "Copyright_t" : m[1] == 0x03 ? "Title_t" : "Marker_t";
                out << at << kind << ", " << Quoted(MetaText(m)) << "\n";
            } else {
                std::fprintf(stderr, "pellomar_tool: an event the CSV writer does not know\n");
                return false;
            }
        }
        ++trackNumber;
    }
    out << "0, 0, End_of_file\n";
    // False when the file could not be opened or any write failed.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 3) {
        std::ofstream(argv[2], std::ios::binary) << bench::GeneratePellomar(40'000);
        return 0;
    }
    if (command == "chords" && argc == 3) {
        std::ofstream(argv[2], std::ios::binary) << bench::GenerateChordPellomar(100'000);
        return 0;
    }
    if (command == "csv" && argc == 4) {
        CMidi song;
        SongTexts texts;
        IgnoreDiagnostics ignore;
        // A file that opens as any other kind gives 1 without writing the CSV.
        if (OpenSongFile(argv[2], song, texts, ignore) != SongKind::Pellomar) return 1;
        return WriteCsv(song, argv[3]) ? 0 : 1;
    }
    std::fputs("usage: pellomar_tool generate OUT.pmr | chords OUT.pmr | csv IN.pmr OUT.csv\n", stderr);
    return 2;
}
