#pragma once

#include <string_view>

namespace tamsel::app {

// The General MIDI name of `program` (0 to 127) in Japanese, as UTF-8;
// empty outside that range.
[[nodiscard]] std::string_view ProgramName(int program) noexcept;

}  // namespace tamsel::app
