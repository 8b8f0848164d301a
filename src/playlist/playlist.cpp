/*
 * Keeps a list's entries and picks what plays next, in list order or in a shuffled order, with
 * repeat of one song or of the whole list. m_Position is a place in the play order: an entry index
 * when shuffle is off, an index into m_Order, a permutation of the entry indexes, when it is on.
 * m_Gone means the entry at that place was removed, so the position names the entry that followed
 * and Current() gives nothing. Insert, Remove and Move shift m_Order and m_Position so that played
 * and unplayed songs stay as they were, and every step to a song goes through PlayAt, which clears
 * m_Gone.
 */
#include "playlist/playlist.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tamsel {

namespace {

void CheckIndex(std::size_t index, std::size_t size)
{
    if (index >= size) throw std::out_of_range("playlist index past the end");
}

// Where an index goes when the entry at `from` moves to `to`.
std::size_t MovedIndex(std::size_t index, std::size_t from, std::size_t to)
{
    // Example, from 1 to 3: index 1 becomes 3, indexes 2 and 3 slide down to 1 and 2, and 0 and 4
    // stay.
    if (index == from) return to;
    if (from < to && index > from && index <= to) return index - 1;
    if (to < from && index >= to && index < from) return index + 1;
    return index;
}

}  // namespace

void Playlist::Add(PlaylistEntry entry)
{
    Insert(m_Entries.size(), std::move(entry));
}

void Playlist::Insert(std::size_t index, PlaylistEntry entry)
{
    if (index > m_Entries.size()) throw std::out_of_range("playlist index past the end");
    m_Entries.insert(m_Entries.begin() + static_cast<std::ptrdiff_t>(index), std::move(entry));
    if (!m_Shuffle) {
        // An entry put where the removed current one stood comes next.
        if (m_Position && (*m_Position > index || (*m_Position == index && !m_Gone))) ++*m_Position;
        return;
    }
    for (std::size_t& value : m_Order) {
        if (value >= index) ++value;
    }
    // A new song joins the songs still to play, at a random place.
    const std::size_t unplayed = m_Position ? *m_Position + (m_Gone ? 0 : 1) : 0;
    // Example: five songs in m_Order, position 2 not gone, so 3 are played and the place is 3, 4
    // or 5, each equally likely; with no position any place from 0 to 5.
    const std::size_t place = unplayed + static_cast<std::size_t>(NextRandom() % (m_Order.size() - unplayed + 1));
    m_Order.insert(m_Order.begin() + static_cast<std::ptrdiff_t>(place), index);
}

void Playlist::Remove(std::size_t index)
{
    CheckIndex(index, m_Entries.size());
    m_Entries.erase(m_Entries.begin() + static_cast<std::ptrdiff_t>(index));
    std::size_t position = index;
    if (m_Shuffle) {
        // The place found in m_Order, not the entry index, is what gets compared with m_Position
        // below.
        const auto found = std::find(m_Order.begin(), m_Order.end(), index);
        position = static_cast<std::size_t>(found - m_Order.begin());
        m_Order.erase(found);
        for (std::size_t& value : m_Order) {
            if (value > index) --value;
        }
    }
    if (m_Entries.empty()) {
        m_Position.reset();
        m_Gone = false;
    } else if (m_Position && position < *m_Position) {
        --*m_Position;
    } else if (m_Position && position == *m_Position) {
        m_Gone = true;  // the position now names the entry that followed
    }
}

void Playlist::Describe(const std::filesystem::path& path, std::string title, std::chrono::seconds length)
{
    for (PlaylistEntry& entry : m_Entries) {
        if (entry.path != path) continue;
        // Every entry with that path is updated, so a song listed twice gets the same title and
        // length in both places.
        entry.title = title;
        entry.length = length;
    }
}

void Playlist::Move(std::size_t from, std::size_t to)
{
    CheckIndex(from, m_Entries.size());
    CheckIndex(to, m_Entries.size());
    if (from < to) {
        std::rotate(m_Entries.begin() + static_cast<std::ptrdiff_t>(from),
                    m_Entries.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                    m_Entries.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    } else {
        std::rotate(m_Entries.begin() + static_cast<std::ptrdiff_t>(to),
                    m_Entries.begin() + static_cast<std::ptrdiff_t>(from),
                    m_Entries.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    }
    if (m_Shuffle) {
        // In shuffle mode the entries' indexes change but their places in m_Order do not, so only
        // the order's values are remapped; a position equal to the size names no entry and is not
        // moved.
        for (std::size_t& value : m_Order) value = MovedIndex(value, from, to);
    } else if (m_Position && *m_Position < m_Entries.size()) {
        m_Position = MovedIndex(*m_Position, from, to);
    }
}

std::optional<std::size_t> Playlist::Current() const noexcept
{
    if (!m_Position || m_Gone) return std::nullopt;
    return EntryAt(*m_Position);
}

void Playlist::SetCurrent(std::size_t index)
{
    CheckIndex(index, m_Entries.size());
    if (!m_Shuffle) {
        m_Position = index;
        m_Gone = false;
        return;
    }
    // The pick becomes the last played song; the rest of the round stays as it was.
    std::size_t unplayed = m_Position ? *m_Position + (m_Gone ? 0 : 1) : 0;
    m_Gone = false;
    const auto found = std::find(m_Order.begin(), m_Order.end(), index);
    const auto at = static_cast<std::size_t>(found - m_Order.begin());
    m_Order.erase(found);
    if (at < unplayed) --unplayed;
    m_Order.insert(m_Order.begin() + static_cast<std::ptrdiff_t>(unplayed), index);
    m_Position = unplayed;
}

void Playlist::SetShuffle(bool on, std::uint64_t seed)
{
    if (on) {
        m_Random = seed;
        const std::optional<std::size_t> current = Current();
        m_Order.resize(m_Entries.size());
        for (std::size_t i = 0; i < m_Order.size(); ++i) m_Order[i] = i;
        m_Shuffle = true;
        m_Gone = false;
        m_Position.reset();
        if (current) {
            // The playing song counts as played in the new order.
            std::swap(m_Order[0], m_Order[*current]);
            m_Position = 0;
            ShuffleUnplayed(1);
        } else {
            ShuffleUnplayed(0);
        }
        return;
    }
    if (m_Shuffle && m_Position) {
        // The place maps back to the entry index stored there; with m_Gone that is the entry that
        // followed the removed one, which still comes next. A place past the end becomes the entry
        // count.
        if (*m_Position < m_Order.size()) {
            m_Position = m_Order[*m_Position];
        } else {
            m_Position = m_Entries.size();
        }
    }
    m_Shuffle = false;
    m_Order.clear();
}

std::optional<std::size_t> Playlist::Start(const PlayableEntry& playable)
{
    if (m_Shuffle) ShuffleUnplayed(0);
    m_Position.reset();
    m_Gone = false;
    return Forward(false, playable);
}

std::optional<std::size_t> Playlist::AtSongEnd(const PlayableEntry& playable)
{
    if (m_Repeat == RepeatMode::OneSong) {
        // An unplayable or removed current song falls through to Forward without wrap, so the list
        // plays on and stops at its end.
        if (const auto current = Current(); current && playable(*current)) return current;
    }
    return Forward(m_Repeat == RepeatMode::WholeList, playable);
}

std::optional<std::size_t> Playlist::SkipForward(const PlayableEntry& playable)
{
    return Forward(m_Repeat == RepeatMode::WholeList, playable);
}

std::optional<std::size_t> Playlist::SkipBack(std::chrono::nanoseconds elapsed, const PlayableEntry& playable)
{
    const std::optional<std::size_t> current = Current();
    if (current && elapsed >= kBackToPreviousWithin) return current;
    if (!m_Position) return std::nullopt;
    for (std::size_t position = *m_Position; position-- > 0;) {
        if (playable(EntryAt(position))) return PlayAt(position);
    }
    // Only the list's own order wraps; a shuffled round has nothing before its start.
    if (m_Repeat == RepeatMode::WholeList && !m_Shuffle) {
        // Wrapping searches from the last place down to just after the current one; at place 0 of
        // 5 entries it tries 4, 3, 2, 1.
        for (std::size_t position = OrderSize(); position-- > *m_Position + (m_Gone ? 0 : 1);) {
            if (playable(EntryAt(position))) return PlayAt(position);
        }
    }
    return current;
}

std::optional<std::size_t> Playlist::Forward(bool wrap, const PlayableEntry& playable)
{
    const std::size_t size = OrderSize();
    // When m_Gone, the entry at the position itself is next; with no position the search starts at
    // place 0.
    const std::size_t start = m_Position ? *m_Position + (m_Gone ? 0 : 1) : 0;
    for (std::size_t position = start; position < size; ++position) {
        if (playable(EntryAt(position))) return PlayAt(position);
    }
    // Nothing is played and m_Position stays where it was.
    if (!wrap || size == 0) return std::nullopt;
    if (m_Shuffle) {
        NewRound();
        for (std::size_t position = 0; position < size; ++position) {
            if (playable(EntryAt(position))) return PlayAt(position);
        }
        return std::nullopt;
    }
    // From the top down to the current entry, which may play again.
    for (std::size_t position = 0; position < std::min(start, size); ++position) {
        if (playable(EntryAt(position))) return PlayAt(position);
    }
    return std::nullopt;
}

std::optional<std::size_t> Playlist::PlayAt(std::size_t position)
{
    m_Position = position;
    m_Gone = false;
    return EntryAt(position);
}

void Playlist::ShuffleUnplayed(std::size_t from)
{
    // Fisher-Yates over the order from `from` on.
    for (std::size_t i = m_Order.size(); i > from + 1; --i) {
        // Each step swaps place i-1 with a pick from from to i-1, so places before `from` keep
        // their songs.
        const std::size_t span = i - from;
        const std::size_t pick = from + static_cast<std::size_t>(NextRandom() % span);
        std::swap(m_Order[i - 1], m_Order[pick]);
    }
}

void Playlist::NewRound()
{
    const std::optional<std::size_t> last = Current();
    ShuffleUnplayed(0);
    // The song just played does not open the next round at once.
    if (last && m_Order.size() > 1 && m_Order[0] == *last) {
        // A last song drawn first swaps with a random place from 1 on; with a single entry it
        // plays twice in a row.
        std::swap(m_Order[0], m_Order[1 + static_cast<std::size_t>(NextRandom() % (m_Order.size() - 1))]);
    }
    m_Position.reset();
    m_Gone = false;
}

std::uint64_t Playlist::NextRandom() noexcept
{
    // SplitMix64: small, copyable with the list, the same on every platform.
    std::uint64_t z = (m_Random += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace tamsel
