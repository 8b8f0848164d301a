#pragma once

#include <string_view>

#include "model/diagnostics.h"
#include "model/loop_points.h"
#include "playback/messages.h"
#include "playlist/playlist_faults.h"

namespace tamsel::app {

// The window's words for what the core reports (UTF-8).
[[nodiscard]] std::string_view EngineMessageText(EngineMessage message);
[[nodiscard]] std::string_view ReadFaultText(ReadFault fault);
[[nodiscard]] std::string_view LoopPointsFaultText(LoopPointsFault fault);
[[nodiscard]] std::string_view PlaylistFaultText(PlaylistFault fault);

}  // namespace tamsel::app
