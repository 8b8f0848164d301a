#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tamsel {

struct PlaylistEntry {
    std::filesystem::path path;  // absolute
    std::optional<std::string> title;  // UTF-8, as a list file gave it
    std::optional<std::chrono::seconds> length;
    friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;
};

enum class RepeatMode { Off, OneSong, WholeList };

// Whether the entry at an index can be played now (its file is there and
// opens); entries that cannot are stepped over, so a missing file never
// stops the list.
using PlayableEntry = std::function<bool(std::size_t index)>;

// The songs to play, in the user's order, and which of them is playing.
// Moving returns the entry to play from its start, or nothing when playing
// should stop. Under shuffle the list keeps a play order in which every
// entry comes once before any comes again.
class Playlist {
public:
    // Within this much of a song's start, going back goes to the song before.
    static constexpr std::chrono::seconds kBackToPreviousWithin{3};

    [[nodiscard]] const std::vector<PlaylistEntry>& Entries() const noexcept { return m_Entries; }
    [[nodiscard]] std::size_t Size() const noexcept { return m_Entries.size(); }
    [[nodiscard]] bool Empty() const noexcept { return m_Entries.empty(); }

    void Add(PlaylistEntry entry);
    // Inserts before `index` (Size() appends).
    void Insert(std::size_t index, PlaylistEntry entry);
    // Removing the playing entry leaves no current one, but the song that
    // followed it is still the next.
    void Remove(std::size_t index);
    // Moves the entry at `from` so that it ends up at `to`; the current
    // entry stays current wherever it goes.
    void Move(std::size_t from, std::size_t to);
    // What reading the song at `path` told of it, for every entry of that
    // path: a saved list then carries it.
    void Describe(const std::filesystem::path& path, std::string title, std::chrono::seconds length);

    [[nodiscard]] std::optional<std::size_t> Current() const noexcept;
    // The user picked an entry to play. Under shuffle it counts as played.
    void SetCurrent(std::size_t index);

    [[nodiscard]] RepeatMode Repeat() const noexcept { return m_Repeat; }
    void SetRepeat(RepeatMode repeat) noexcept { m_Repeat = repeat; }
    [[nodiscard]] bool Shuffle() const noexcept { return m_Shuffle; }
    // Turning shuffle on starts a play order after the current entry, drawn
    // from `seed`.
    void SetShuffle(bool on, std::uint64_t seed = 0);
    // The play order under shuffle (entry indexes); empty otherwise.
    [[nodiscard]] const std::vector<std::size_t>& PlayOrder() const noexcept { return m_Order; }

    // The first playable entry of the play order.
    std::optional<std::size_t> Start(const PlayableEntry& playable = AnyEntry);
    // The song that played has ended.
    std::optional<std::size_t> AtSongEnd(const PlayableEntry& playable = AnyEntry);
    // The user asked for the next song: as at a song's end, but repeating
    // one song does not hold the user on it.
    std::optional<std::size_t> SkipForward(const PlayableEntry& playable = AnyEntry);
    // The user asked for the song before, `elapsed` into the current one:
    // early on, the song before; later, this one again from its start.
    std::optional<std::size_t> SkipBack(std::chrono::nanoseconds elapsed, const PlayableEntry& playable = AnyEntry);

private:
    static bool AnyEntry(std::size_t) { return true; }
    [[nodiscard]] std::size_t OrderSize() const noexcept { return m_Entries.size(); }
    [[nodiscard]] std::size_t EntryAt(std::size_t position) const { return m_Shuffle ? m_Order[position] : position; }
    std::optional<std::size_t> Forward(bool wrap, const PlayableEntry& playable);
    std::optional<std::size_t> PlayAt(std::size_t position);
    void ShuffleUnplayed(std::size_t from);
    void NewRound();
    std::uint64_t NextRandom() noexcept;

    std::vector<PlaylistEntry> m_Entries;
    RepeatMode m_Repeat = RepeatMode::Off;
    bool m_Shuffle = false;
    std::vector<std::size_t> m_Order;  // under shuffle: a permutation of the entries
    // The play-order position of the current entry. When the current entry
    // was removed (m_Gone), the position of the one that followed it.
    std::optional<std::size_t> m_Position;
    bool m_Gone = false;
    std::uint64_t m_Random = 0;
};

}  // namespace tamsel
