/*
 * Builds, once per song, each channel's notes in start order, and answers which keys sound at a
 * tick. Build lays every track's channel messages end to end, each from its track's start tick,
 * then merges them into one tick-ordered stream. It replays that stream once. Note-ons queue per
 * channel and key, note-offs close the oldest open note, and program and bank changes update the
 * channel's state and summary. Notes still open then run to the song's end. Each channel then gets
 * its long-note threshold, the reach of its other notes, copies of its long notes and its
 * coverage. KeysDown reads the finished index through ForEachSounding.
 */
#include "songview/note_index.h"

#include <algorithm>
#include <limits>

#include "model/track_starts.h"

namespace tamsel::songview {

namespace {

// A channel message of the merged song, in the order a player meets it.
struct Event {
    std::uint32_t tick;
    std::uint8_t status;
    std::uint8_t data1;
    std::uint8_t data2;
};

// Ticks are summed in 64 bits and saturate at the 32-bit maximum instead of wrapping, so starts
// and merge order stay monotone.
std::uint32_t ClampTick(std::uint64_t tick)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(tick, std::numeric_limits<std::uint32_t>::max()));
}

// Open notes of one channel and key, oldest first. A vector and a head
// rather than a deque: most of the 2048 queues stay empty.
struct OpenNotes {
    std::vector<std::size_t> items;
    std::size_t head = 0;
    [[nodiscard]] bool empty() const noexcept { return head == items.size(); }
    // Once the queue drains, head and items reset, so a key struck and released all song long
    // reuses the same slots.
    std::size_t pop_front()
    {
        const std::size_t item = items[head++];
        if (empty()) {
            items.clear();
            head = 0;
        }
        return item;
    }
};

struct ChannelState {
    int program = 0;
    int bankMsb = 0;
    int bankLsb = 0;
};

}  // namespace

// Needs notes sorted by start; returns end when every note starts before tick.
std::span<const RollNote>::iterator NoteIndex::FirstStartingAt(std::span<const RollNote> notes, std::uint64_t tick)
{
    return std::partition_point(notes.begin(), notes.end(),
                                [tick](const RollNote& note) { return note.start < tick; });
}

NoteIndex NoteIndex::Build(const CMidi& song)
{
    NoteIndex index;
    std::vector<Event> events;
    std::size_t total = 0;
    for (const CMidiTrack& track : song.Tracks()) total += track.m_EventList.size();
    events.reserve(total);
    // Where each track's events begin; each track's are in tick order.
    std::vector<std::size_t> trackBegin;
    // Each track's deltas are added to its own start tick.
    const std::vector<std::uint64_t> starts = TrackStarts(song);
    const auto tracks = song.Tracks();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        trackBegin.push_back(events.size());
        std::uint64_t tick = starts[t];
        for (const CMidiObj& event : tracks[t].m_EventList) {
            tick += event.m_Delta;
            // The end tick counts every event, including the meta and system events dropped just
            // below.
            index.m_EndTick = std::max(index.m_EndTick, tick);
            const auto bytes = event.Data();
            // Only status bytes 80 to EF, the channel messages, are kept; missing data bytes read
            // as 0.
            if (bytes.empty() || bytes[0] < 0x80 || bytes[0] >= 0xF0) continue;
            events.push_back({ClampTick(tick), bytes[0], bytes.size() > 1 ? bytes[1] : std::uint8_t{0},
                              bytes.size() > 2 ? bytes[2] : std::uint8_t{0}});
        }
    }
    // Tracks were appended one after another. Merged pairwise, neighbours
    // first, they play as a player plays them, the earlier track first among
    // events of one tick: a few passes over the events, where sorting them
    // took many.
    trackBegin.push_back(events.size());
    const auto byTick = [](const Event& a, const Event& b) { return a.tick < b.tick; };
    // Pairs of neighbouring runs merge at doubling widths. With 5 tracks, step 1 merges tracks 0+1
    // and 2+3, step 2 merges 0–1 with 2–3, and step 4 merges 0–3 with 4. inplace_merge is stable,
    // so on a tied tick the earlier track's event stays first.
    for (std::size_t step = 1; step < trackBegin.size() - 1; step *= 2) {
        for (std::size_t first = 0; first + step < trackBegin.size() - 1; first += 2 * step) {
            const std::size_t last = std::min(first + 2 * step, trackBegin.size() - 1);
            std::inplace_merge(events.begin() + static_cast<std::ptrdiff_t>(trackBegin[first]),
                               events.begin() + static_cast<std::ptrdiff_t>(trackBegin[first + step]),
                               events.begin() + static_cast<std::ptrdiff_t>(trackBegin[last]), byTick);
        }
    }

    std::array<ChannelState, kChannelCount> states{};
    // One FIFO per channel and key, at channel * 128 + key.
    std::vector<OpenNotes> open(kChannelCount * 128);
    const std::uint32_t end = ClampTick(index.m_EndTick);
    for (const Event& event : events) {
        const int channel = event.status & 0x0F;
        const int kind = event.status & 0xF0;
        ChannelSummary& summary = index.m_Summaries[channel];
        ChannelState& state = states[channel];
        summary.used = true;
        auto& notes = index.m_Notes[channel];
        // data1 is masked so a stray byte cannot index another channel's queues.
        auto& queue = open[channel * 128 + (event.data1 & 0x7F)];
        if (kind == 0x90 && event.data2 != 0) {
            // The summary freezes the program and bank in effect at the channel's first note.
            if (summary.noteCount++ == 0) {
                summary.program = state.program;
                summary.bankMsb = state.bankMsb;
                summary.bankLsb = state.bankLsb;
            }
            // The queue holds an index, not a pointer, because notes reallocates as it grows.
            queue.items.push_back(notes.size());
            notes.push_back({event.tick, 0, static_cast<std::uint8_t>(event.data1 & 0x7F),
                             static_cast<std::uint8_t>(event.data2 & 0x7F)});
        } else if (kind == 0x80 || kind == 0x90) {
            // Reached by 80, or by 90 with velocity 0.
            if (queue.empty()) continue;  // a note-off without a note
            RollNote& note = notes[queue.pop_front()];
            // First in, first out. Two note-ons of one key at ticks 0 and 10, with offs at 20 and
            // 30, give lengths 20 and 20.
            note.length = event.tick - note.start;
        } else if (kind == 0xC0) {
            state.program = event.data1 & 0x7F;
            if (summary.noteCount == 0) summary.program = state.program;
        } else if (kind == 0xB0 && (event.data1 == 0 || event.data1 == 32)) {
            (event.data1 == 0 ? state.bankMsb : state.bankLsb) = event.data2 & 0x7F;
            if (summary.noteCount == 0) {
                summary.bankMsb = state.bankMsb;
                summary.bankLsb = state.bankLsb;
            }
        }
    }
    for (int channel = 0; channel < kChannelCount; ++channel) {
        auto& notes = index.m_Notes[channel];
        for (int key = 0; key < 128; ++key) {
            const OpenNotes& left = open[channel * 128 + key];
            // Entries from head onward never met a note-off.
            for (std::size_t i = left.head; i < left.items.size(); ++i)
                notes[left.items[i]].length = end - notes[left.items[i]].start;
        }
        // Notes were appended in start order already.
        notes.shrink_to_fit();
        // Long means over four times the median length: rare in any song, and
        // never more than half the channel's notes.
        if (notes.empty()) continue;
        std::vector<std::uint32_t> lengths;
        lengths.reserve(notes.size());
        for (const RollNote& note : notes) lengths.push_back(note.length);
        // The upper median for an even count. Lengths {10, 10, 20, 400} give 20, so the threshold
        // is 80: the 400-tick note is long and reach is 20. The max with 1 keeps zero-length notes
        // short when all lengths are 0.
        const auto middle = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
        std::nth_element(lengths.begin(), middle, lengths.end());
        const std::uint64_t above = std::max<std::uint64_t>(std::uint64_t{*middle} * 4, 1);
        index.m_LongAbove[channel] = static_cast<std::uint32_t>(std::min<std::uint64_t>(above, UINT32_MAX));
        // The longest non-long note; ShortNotesFrom looks back this far from a tick.
        std::uint32_t reach = 0;
        for (const RollNote& note : notes) {
            if (index.IsLong(channel, note)) {
                index.m_Long[channel].push_back(note);
            } else {
                reach = std::max(reach, note.length);
            }
        }
        index.m_ShortReach[channel] = reach;
        index.m_Coverage[channel] = ChannelCoverage::Build(notes, channel == kDrumChannel);
    }
    return index;
}

// A key held on several unmuted channels is set once.
std::bitset<128> NoteIndex::KeysDown(std::uint64_t tick, std::bitset<kChannelCount> muted) const
{
    std::bitset<128> keys;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        if (muted.test(channel)) continue;
        ForEachSounding(channel, tick, [&keys](const RollNote& note) { keys.set(note.key); });
    }
    return keys;
}

}  // namespace tamsel::songview
