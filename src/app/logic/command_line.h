#pragma once

#include <filesystem>
#include <optional>
#include <span>

namespace tamsel::app {

// The song file named on the window's command line, kept as the system's
// bytes (a name need not be UTF-8): the first argument after the program's
// name that is not an option, or the first after "--". None takes a value.
[[nodiscard]] std::optional<std::filesystem::path> FileArgument(std::span<char* const> arguments);

}  // namespace tamsel::app
