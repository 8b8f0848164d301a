/*
 * Walks every track once, summing deltas into absolute ticks. It keeps the earliest loop marker of
 * each kind and the earliest controller 111 across all tracks, as well as the song's last tick.
 * Markers win over the controller. A second walk then checks that a note starts inside the loop
 * found, or the loop is dropped.
 */
#include "model/loop_points.h"

#include <algorithm>
#include <string_view>

#include "model/variable_length.h"

namespace tamsel {

namespace {

constexpr std::uint8_t kLoopController = 111;

bool IsMarker(std::span<const std::uint8_t> data, std::string_view text)
{
    // Needs FF 06 and a length byte, and the length must fit in the bytes that follow.
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0x06) return false;
    std::size_t position = 2;
    const auto length = DecodeVlq(data, position);
    if (!length || *length > data.size() - position) return false;
    std::string_view body(reinterpret_cast<const char*>(data.data() + position), *length);
    // Some tools pad their texts with spaces or a NUL.
    while (!body.empty() && (body.back() == ' ' || body.back() == '\0')) body.remove_suffix(1);
    while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    // The comparison is ASCII case-insensitive after trimming, so " LoopStart\0" matches
    // "loopstart".
    return body.size() == text.size() && std::equal(body.begin(), body.end(), text.begin(), [](char a, char b) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(a) == lower(b);
           });
}

void KeepEarliest(std::optional<std::uint64_t>& kept, std::uint64_t tick)
{
    if (!kept || tick < *kept) kept = tick;
}

// Whether a note starts at or after `loop.startTick` and before its end: the
// pass stops at the end tick, so a note there plays only after the jump.
bool NoteStartsInside(const CMidi& song, const LoopPoints& loop)
{
    for (const CMidiTrack& track : song.Tracks()) {
        std::uint64_t tick = 0;
        for (const CMidiObj& event : track.m_EventList) {
            tick += event.m_Delta;
            // Ticks only grow along a track, so no later event of this track can fall inside the
            // loop.
            if (tick >= loop.endTick) break;
            const auto data = event.Data();
            // A note-on with velocity 0 acts as a note-off and does not count.
            if (tick >= loop.startTick && data.size() == 3 && (data[0] & 0xF0) == 0x90 && data[2] != 0) return true;
        }
    }
    return false;
}

}  // namespace

FoundLoopPoints FindLoopPoints(const CMidi& song)
{
    std::optional<std::uint64_t> controller;
    std::optional<std::uint64_t> markerStart;
    std::optional<std::uint64_t> markerEnd;
    std::uint64_t songEnd = 0;
    for (const CMidiTrack& track : song.Tracks()) {
        std::uint64_t tick = 0;
        for (const CMidiObj& event : track.m_EventList) {
            tick += event.m_Delta;
            const auto data = event.Data();
            // Controller 111 counts on any of the 16 channels. Because of the else chain, one
            // event counts as one kind at most.
            if (data.size() == 3 && (data[0] & 0xF0) == 0xB0 && data[1] == kLoopController) {
                KeepEarliest(controller, tick);
            } else if (IsMarker(data, "loopstart")) {
                KeepEarliest(markerStart, tick);
            } else if (IsMarker(data, "loopend")) {
                KeepEarliest(markerEnd, tick);
            }
        }
        // The song ends at the last event of its longest track, in ticks.
        songEnd = std::max(songEnd, tick);
    }

    FoundLoopPoints found;
    if (markerStart || markerEnd) {
        // For example, loopStart at 960 with no loopEnd, in a song ending at tick 7680, gives a
        // loop from 960 to 7680.
        const LoopPoints loop{markerStart.value_or(0), markerEnd.value_or(songEnd)};
        if (loop.endTick > loop.startTick) {
            found.loop = loop;
        } else {
            found.fault = LoopPointsFault::EndNotAfterStart;
        }
    } else if (controller) {
        // A controller at the song's last tick would start a loop of no length.
        if (*controller < songEnd) {
            found.loop = LoopPoints{*controller, songEnd};
        } else {
            found.fault = LoopPointsFault::EmptyLoop;
        }
    }
    if (found.loop && !NoteStartsInside(song, *found.loop)) {
        found.loop.reset();
        found.fault = LoopPointsFault::HoldsNoNote;
    }
    return found;
}

}  // namespace tamsel
