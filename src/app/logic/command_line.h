#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace tamsel::app {

// The song files, folders and lists named on the window's command line, kept
// as the system's bytes (a name need not be UTF-8): every argument after the
// program's name that is not an option, and every one after "--". None takes a value.
[[nodiscard]] std::vector<std::filesystem::path> FileArguments(std::span<char* const> arguments);

}  // namespace tamsel::app
