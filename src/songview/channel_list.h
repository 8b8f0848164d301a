#pragma once

#include <bitset>
#include <vector>

#include "songview/note_index.h"

namespace tamsel::songview {

// One row of the channel list; the window puts it into words.
struct ChannelRow {
    int channel;             // 0 to 15
    std::vector<int> lines;  // a Pellomar song's lines (1 to 18) playing on it; empty for other songs
    int program;             // General MIDI program, 0 to 127
    int bankMsb;
    int bankLsb;
    std::uint32_t noteCount;
    [[nodiscard]] bool Drums() const noexcept { return channel == kDrumChannel; }
    // A channel without a note-on sounds nothing of its own; the list greys it.
    [[nodiscard]] bool HasNotes() const noexcept { return noteCount > 0; }
};

// The rows of the channels the song uses, in channel order. A Pellomar song
// lists every channel one of its 18 lines plays on, used or not.
[[nodiscard]] std::vector<ChannelRow> ChannelRows(const NoteIndex& index, bool pellomar);

// Mute and solo buttons, resolved into the channels that sound nothing:
// while any channel is soloed only soloed channels sound; a muted channel never does.
struct ChannelMix {
    std::bitset<kChannelCount> mute;
    std::bitset<kChannelCount> solo;
    [[nodiscard]] std::bitset<kChannelCount> Silenced() const { return solo.any() ? mute | ~solo : mute; }
};

}  // namespace tamsel::songview
