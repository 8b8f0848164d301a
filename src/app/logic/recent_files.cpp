/*
 * Stores the recently opened files and the last playlist in the user settings. The recent files
 * are kept in one value, one path per line, newest first. They are read by splitting that value
 * and written by rebuilding the whole value each time.
 */
#include "app/logic/recent_files.h"

#include <algorithm>
#include <string>

namespace tamsel::app {

namespace {

// The files are kept one a line in a single value.
std::vector<std::filesystem::path> SplitLines(std::string_view text)
{
    std::vector<std::filesystem::path> files;
    while (!text.empty()) {
        // When no newline is left, end is npos and substr takes the rest, so a last line without a
        // trailing newline is still read.
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // Only absolute paths are kept, empty lines are skipped, and entries beyond
        // kMaxRecentFiles are dropped.
        if (!line.empty() && line.front() == '/' && files.size() < kMaxRecentFiles) files.emplace_back(line);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return files;
}

}  // namespace

std::vector<std::filesystem::path> RecentFiles(const UserSettings& settings)
{
    const auto value = settings.Get(kRecentFilesKey);
    return value ? SplitLines(*value) : std::vector<std::filesystem::path>{};
}

void RememberRecentFile(UserSettings& settings, const std::filesystem::path& file)
{
    const std::string& name = file.native();
    // The string_view is given a length of 2 so that the NUL is part of the set; a plain C string
    // would end before it.
    if (name.empty() || name.front() != '/' || name.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
        return;
    std::vector<std::filesystem::path> files = RecentFiles(settings);
    // Any earlier copy is removed first, so the file appears once, at the front.
    std::erase(files, file);
    files.insert(files.begin(), file);
    if (files.size() > kMaxRecentFiles) files.resize(kMaxRecentFiles);
    std::string value;
    // Every entry, the last one included, ends with a newline.
    for (const auto& kept : files) value += kept.native() + "\n";
    settings.Set(kRecentFilesKey, std::move(value));
}

std::optional<std::filesystem::path> LastList(const UserSettings& settings)
{
    const auto value = settings.Get(kLastListKey);
    // A value that is empty or not absolute gives nullopt.
    if (!value || value->empty() || value->front() != '/') return std::nullopt;
    return std::filesystem::path(*value);
}

void RememberLastList(UserSettings& settings, const std::filesystem::path& listFile)
{
    // The path is stored unchecked; LastList rejects it when it is read back if it is not
    // absolute.
    settings.Set(kLastListKey, listFile.native());
}

}  // namespace tamsel::app
