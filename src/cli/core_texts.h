#pragma once

#include <string_view>

#include "model/diagnostics.h"
#include "playback/messages.h"

namespace tamsel::cli {

// The English words for what the core reports.
[[nodiscard]] std::string_view EngineMessageText(EngineMessage message);
[[nodiscard]] std::string_view ReadFaultText(ReadFault fault);

// What `ports` calls the built-in synthesizer.
inline constexpr char16_t kBuiltInSynthName[] = u"built-in software synthesizer (FluidSynth)";

}  // namespace tamsel::cli
