#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "settings/user_settings.h"

namespace tamsel::app {

// ファイル → 最近使ったファイル: the files opened last, newest first, and
// the list the window held when it last closed, as the settings file keeps them.
inline constexpr std::size_t kMaxRecentFiles = 10;
inline constexpr std::string_view kRecentFilesKey = "recent.files";
inline constexpr std::string_view kLastListKey = "recent.list";

[[nodiscard]] std::vector<std::filesystem::path> RecentFiles(const UserSettings& settings);
// Puts `file` first, once, and keeps the newest ten. Names that cannot be
// kept on one line of the list, or that hold a NUL (no file has one), are
// not remembered.
void RememberRecentFile(UserSettings& settings, const std::filesystem::path& file);

[[nodiscard]] std::optional<std::filesystem::path> LastList(const UserSettings& settings);
void RememberLastList(UserSettings& settings, const std::filesystem::path& listFile);

}  // namespace tamsel::app
