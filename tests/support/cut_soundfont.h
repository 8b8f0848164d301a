#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "playback/fluid_synth_setup.h"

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

}  // namespace tamsel::test
