#include "settings/user_settings.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "io/atomic_file_writer.h"
#include "io/file.h"

namespace tamsel {

namespace {

// Settings files are a few lines; anything larger is not ours.
constexpr std::uint64_t kMaxFileSize = 64 * 1024;

bool IsKey(std::string_view key)
{
    if (key.empty()) return false;
    for (const char c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

// Backslash, line feed and carriage return are escaped so a value stays on
// its line; NUL too, since a text file holding one is cut short by many tools.
std::string Escape(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

// A line kept as it stood may hold a raw NUL (an older version wrote them):
// written back escaped, it reads as before.
std::string EscapeNul(std::string_view line)
{
    std::string out;
    for (const char c : line) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        default: return std::nullopt;
        }
    }
    return out;
}


// The file's text; empty for one too large to be ours. Throws FileError.
std::string ReadSettingsFile(const std::filesystem::path& file)
{
    File input = File::OpenForReading(file);
    if (input.Length() > kMaxFileSize) return {};
    return ReadToEnd(input);
}

// Calls `line(text, key)` for each line of `text`, `key` empty where the
// line is a comment or has no '='.
template <typename Visit>
void ForEachLine(std::string_view text, Visit&& line)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view current = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t equals = current.find('=');
        const bool entry = !current.empty() && current[0] != '#' && equals != std::string_view::npos;
        line(current, entry ? current.substr(0, equals) : std::string_view{});
    }
}

std::map<std::string, std::string, std::less<>> Parse(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> values;
    ForEachLine(text, [&](std::string_view line, std::string_view key) {
        if (!IsKey(key)) return;
        if (auto value = Unescape(line.substr(key.size() + 1))) values.insert_or_assign(std::string(key), std::move(*value));
    });
    return values;
}

// `current` with each changed key's line replaced (its first one; later
// ones are dropped) or removed, new keys added at the end. Every other line
// stays as it was, comments and lines this version does not know included.
std::string Merge(std::string_view current, const std::map<std::string, std::optional<std::string>, std::less<>>& changes)
{
    std::string text = current.empty() ? "# Tamsel's settings\n" : std::string{};
    std::map<std::string_view, bool> written;
    ForEachLine(current, [&](std::string_view line, std::string_view key) {
        const auto change = key.empty() ? changes.end() : changes.find(key);
        if (change == changes.end()) {
            text.append(EscapeNul(line)).append("\n");
            return;
        }
        if (change->second && !written[change->first]) text += change->first + "=" + Escape(*change->second) + "\n";
        written[change->first] = true;
    });
    for (const auto& [key, value] : changes)
        if (value && !written.contains(key)) text += key + "=" + Escape(*value) + "\n";
    return text;
}

}  // namespace

std::filesystem::path UserSettings::DefaultPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    // The XDG rules ignore a relative folder.
    if (config && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home && home[0] ? home : "/") / ".config";
    }
    return folder / "tamsel" / "settings.conf";
}

UserSettings UserSettings::Load(std::filesystem::path file)
{
    UserSettings settings;
    settings.m_File = std::move(file);
    try {
        settings.m_Values = Parse(ReadSettingsFile(settings.m_File));
    } catch (const FileError&) {
    }
    return settings;
}

std::optional<std::string> UserSettings::Get(std::string_view key) const
{
    const auto found = m_Values.find(key);
    if (found == m_Values.end()) return std::nullopt;
    return found->second;
}

void UserSettings::Set(std::string_view key, std::string value)
{
    if (!IsKey(key)) throw std::invalid_argument("not a settings key: " + std::string(key));
    m_Changes.insert_or_assign(std::string(key), value);
    m_Values.insert_or_assign(std::string(key), std::move(value));
}

void UserSettings::Remove(std::string_view key)
{
    if (!IsKey(key)) return;
    m_Changes.insert_or_assign(std::string(key), std::nullopt);
    const auto found = m_Values.find(key);
    if (found != m_Values.end()) m_Values.erase(found);
}

void UserSettings::Save()
{
    std::error_code error;
    std::filesystem::create_directories(m_File.parent_path(), error);
    if (error) throw FileError(FileOperation::Create, m_File.parent_path(), error.value());
    // Read just before writing, so that what another program saved since
    // our Load stays; a file that cannot be read is not overwritten.
    std::string current;
    try {
        current = ReadSettingsFile(m_File);
    } catch (const FileError& readError) {
        if (readError.ErrorNumber() != ENOENT) throw;
    }
    const std::string text = Merge(current, m_Changes);
    AtomicFileWriter writer(m_File);
    writer.Temporary().Write(text.data(), text.size());
    writer.Commit();
    m_Values = Parse(text);
    m_Changes.clear();
}

}  // namespace tamsel
