#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "output/fluid_synth_setup.h"

namespace tamsel::test {

// The system's default SoundFont cut short to its first `bytes` bytes, as a
// copy broken off part-way would be: its header still looks right.
inline void WriteCutShortSoundFont(const std::filesystem::path& target, std::size_t bytes = 100000)
{
    std::ifstream in(DefaultSoundFont(), std::ios::binary);
    std::string head(bytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(bytes));
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::ofstream(target, std::ios::binary).write(head.data(), static_cast<std::streamsize>(head.size()));
}

// The system's default SoundFont with every sample set to silence: it loads
// and plays like the default one, but nothing is heard. A render tells by
// its sound which of the two played.
inline std::string SilentSoundFont()
{
    std::ifstream in(DefaultSoundFont(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t samples = bytes.find("smpl");
    if (samples == std::string::npos || samples + 8 > bytes.size()) return bytes;
    std::size_t length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(bytes[samples + 4 + static_cast<std::size_t>(i)]);
    const std::size_t start = samples + 8;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(start),
              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), start + length)), '\0');
    return bytes;
}

// A RIFF chunk: `id`, its little-endian length, `body` padded to even.
inline std::string RiffChunk(const std::string& id, const std::string& body)
{
    std::string chunk = id;
    for (std::size_t i = 0; i < 4; ++i) chunk += static_cast<char>(body.size() >> (8 * i) & 0xFF);
    chunk += body;
    if (body.size() % 2 == 1) chunk += '\0';
    return chunk;
}

// An .rmi file: `smf` in a RIFF RMID wrapping, `info` (chunks of its INFO
// list, none when empty) and `soundFont` (a whole .sf2 file) after it.
inline std::string RiffMidiFile(const std::string& smf, const std::string& soundFont, const std::string& info = {})
{
    std::string body = "RMID" + RiffChunk("data", smf);
    if (!info.empty()) body += RiffChunk("LIST", "INFO" + info);
    return RiffChunk("RIFF", body + soundFont);
}

}  // namespace tamsel::test
