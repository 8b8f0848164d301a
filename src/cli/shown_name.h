#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "io/file.h"

namespace tamsel::cli {

// A name from a list or the command line as the terminal may show it:
// control characters, bytes that are not UTF-8 and the characters that turn
// text around are written as \xNN escapes, so that no escape sequence
// reaches the terminal; valid UTF-8 stays as it is. A name of more than
// kMaxShownCharacters keeps its start and its end, "..." between them.
inline constexpr std::size_t kMaxShownCharacters = 240;
[[nodiscard]] std::string ShownName(std::string_view name);
[[nodiscard]] inline std::string ShownName(const std::filesystem::path& name) { return ShownName(std::string_view(name.native())); }
[[nodiscard]] inline std::string ShownName(const std::string& name) { return ShownName(std::string_view(name)); }
[[nodiscard]] inline std::string ShownName(const char* name) { return ShownName(std::string_view(name)); }

// The error's line ("cannot open PATH: REASON") with its path shown so.
[[nodiscard]] std::string ShownError(const FileError& error);

}  // namespace tamsel::cli
