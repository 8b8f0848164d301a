#pragma once

#include <string>
#include <string_view>

#include "songview/channel_list.h"

namespace tamsel::app {

// The song view's words for a channel row (UTF-8): "1ch", with a Pellomar
// song's lines as "10ch ライン 16・17・18".
[[nodiscard]] std::string ChannelName(const songview::ChannelRow& row);
// The General MIDI name or "ドラム", with the bank where it is not 0.
[[nodiscard]] std::string InstrumentName(const songview::ChannelRow& row);

// The song view's window title: the song's title, and a Pellomar song's builder.
[[nodiscard]] std::u16string SongViewTitle(std::u16string_view title, std::u16string_view builder, bool pellomar);

}  // namespace tamsel::app
