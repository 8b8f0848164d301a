#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "songview/note_index.h"

namespace tamsel::songview {

// One row of the channel list; texts are UTF-8.
struct ChannelRow {
    int channel;             // 0 to 15
    std::string name;        // "1ch", and for a Pellomar song the lines playing on it
    std::string instrument;  // the General MIDI name or "ドラム", with the bank where it is not 0
    std::uint32_t noteCount;
    // A channel without a note-on sounds nothing of its own; the list greys it.
    [[nodiscard]] bool HasNotes() const noexcept { return noteCount > 0; }
};

// The rows of the channels the song uses, in channel order. A Pellomar song
// lists every channel one of its 18 lines plays on, used or not.
[[nodiscard]] std::vector<ChannelRow> ChannelRows(const NoteIndex& index, bool pellomar);

// The channel lines of a Pellomar song that play on `channel`, as "ライン 16・17・18"; empty for none.
[[nodiscard]] std::string PellomarLines(int channel);

// Mute and solo buttons, resolved into the channels that sound nothing:
// while any channel is soloed only soloed channels sound; a muted channel never does.
struct ChannelMix {
    std::bitset<kChannelCount> mute;
    std::bitset<kChannelCount> solo;
    [[nodiscard]] std::bitset<kChannelCount> Silenced() const { return solo.any() ? mute | ~solo : mute; }
};

// The song view's window title: the song's title, and a Pellomar song's builder.
[[nodiscard]] std::u16string SongViewTitle(std::u16string_view title, std::u16string_view builder, bool pellomar);

}  // namespace tamsel::songview
