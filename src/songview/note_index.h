#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "model/midi.h"
#include "songview/note_coverage.h"

namespace tamsel::songview {

inline constexpr int kChannelCount = 16;
using ::tamsel::kDrumChannel;  // channel 10 as users count

// One note as a player hears it: from its note-on to the note-off that ends it.
struct RollNote {
    std::uint32_t start;   // tick
    std::uint32_t length;  // ticks, 0 for a note ended at its own tick
    std::uint8_t key;
    std::uint8_t velocity;
};

static_assert(sizeof(RollNote) <= 16, "the index holds millions of notes");

// What the channel list shows of a channel.
struct ChannelSummary {
    bool used = false;       // any channel message at all
    std::uint32_t noteCount = 0;
    int program = 0;         // as set at the channel's first note (or last seen when it has none)
    int bankMsb = 0;
    int bankLsb = 0;
};

// The song's notes per channel, sorted by start, built once per song (a
// format 2 song's tracks one after another, as they play).
// Note-ons pair with note-offs per channel and key, first in first out; a
// note-on with velocity 0 is a note-off; notes still open end at the song's end.
class NoteIndex {
public:
    NoteIndex() = default;
    static NoteIndex Build(const CMidi& song);

    [[nodiscard]] std::span<const RollNote> Notes(int channel) const { return m_Notes.at(channel); }
    [[nodiscard]] const ChannelSummary& Summary(int channel) const { return m_Summaries.at(channel); }
    [[nodiscard]] std::uint64_t EndTick() const noexcept { return m_EndTick; }
    // Where each key of the channel sounds, coarsely, for far zooms.
    [[nodiscard]] const ChannelCoverage& Coverage(int channel) const { return m_Coverage.at(channel); }

    // Notes far longer than most of their channel's (held pads, notes never
    // ended) are also kept apart, so that a search for what sounds at a tick
    // looks back only as far as the channel's other notes reach.
    [[nodiscard]] std::span<const RollNote> LongNotes(int channel) const { return m_Long.at(channel); }
    [[nodiscard]] bool IsLong(int channel, const RollNote& note) const { return note.length > m_LongAbove.at(channel); }
    // The first note that is not long and may still sound at `tick` or later.
    [[nodiscard]] std::span<const RollNote>::iterator ShortNotesFrom(int channel, std::uint64_t tick) const
    {
        const std::uint64_t reach = m_ShortReach.at(channel);
        return FirstStartingAt(Notes(channel), tick > reach ? tick - reach : 0);
    }

    // The notes of `channel` that sound at `tick`: start <= tick < end.
    // A note of length 0 sounds at nothing.
    template <typename Visit>
    void ForEachSounding(int channel, std::uint64_t tick, Visit&& visit) const
    {
        const auto sounds = [tick](const RollNote& note) {
            return note.start <= tick && tick < static_cast<std::uint64_t>(note.start) + note.length;
        };
        const auto notes = Notes(channel);
        for (auto it = ShortNotesFrom(channel, tick); it != notes.end() && it->start <= tick; ++it) {
            if (!IsLong(channel, *it) && sounds(*it)) visit(*it);
        }
        for (const RollNote& note : LongNotes(channel)) {
            if (note.start > tick) break;
            if (sounds(note)) visit(note);
        }
    }
    // The keys down on any channel not in `muted`.
    [[nodiscard]] std::bitset<128> KeysDown(std::uint64_t tick, std::bitset<kChannelCount> muted = {}) const;

    // The first note starting at or after `tick`.
    [[nodiscard]] static std::span<const RollNote>::iterator FirstStartingAt(std::span<const RollNote> notes,
                                                                           std::uint64_t tick);

private:
    std::array<std::vector<RollNote>, kChannelCount> m_Notes;
    std::array<ChannelSummary, kChannelCount> m_Summaries;
    std::array<std::vector<RollNote>, kChannelCount> m_Long;  // copies, in start order
    std::array<std::uint32_t, kChannelCount> m_LongAbove{};
    std::array<std::uint32_t, kChannelCount> m_ShortReach{};
    std::array<ChannelCoverage, kChannelCount> m_Coverage;
    std::uint64_t m_EndTick = 0;
};

}  // namespace tamsel::songview
