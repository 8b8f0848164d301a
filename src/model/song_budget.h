#pragma once

#include <cstdint>
#include <stdexcept>

namespace tamsel {

// A song that would take more memory than one song may have. Thrown before
// the memory is taken, so the caller still has everything it had.
class SongTooLarge : public std::runtime_error {
public:
    SongTooLarge() : std::runtime_error("the song is too large to load: it needs more memory than this machine can give it") {}
};

// The memory one song may still take while it is built. Builders take their
// share before they allocate it.
class SongBudget {
public:
    explicit SongBudget(std::uint64_t limit) noexcept : m_Left(limit) {}

    // Half of what this process may hold: the machine's memory, bounded by
    // the process's and its control group's limits. Half, since the song
    // open before stays until the new one is whole.
    [[nodiscard]] static std::uint64_t MachineLimit() noexcept;

    // Throws SongTooLarge when `bytes` are more than is left.
    void Take(std::uint64_t bytes)
    {
        if (bytes > m_Left) throw SongTooLarge();
        m_Left -= bytes;
    }

private:
    std::uint64_t m_Left;
};

}  // namespace tamsel
