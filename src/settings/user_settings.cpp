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

// Backslash, line feed and carriage return are escaped so a value stays on its line.
std::string Escape(std::string_view value)
{
    std::string out;
    for (const char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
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
        default: return std::nullopt;
        }
    }
    return out;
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
    std::string text;
    try {
        File input = File::OpenForReading(settings.m_File);
        if (input.Length() > kMaxFileSize) return settings;
        text = ReadToEnd(input);
    } catch (const FileError&) {
        return settings;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, equals);
        auto value = Unescape(line.substr(equals + 1));
        if (IsKey(key) && value) settings.m_Values.insert_or_assign(std::string(key), std::move(*value));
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
    m_Values.insert_or_assign(std::string(key), std::move(value));
}

void UserSettings::Remove(std::string_view key)
{
    const auto found = m_Values.find(key);
    if (found != m_Values.end()) m_Values.erase(found);
}

void UserSettings::Save() const
{
    std::error_code error;
    std::filesystem::create_directories(m_File.parent_path(), error);
    if (error) throw FileError(FileOperation::Create, m_File.parent_path(), error.value());
    std::string text = "# Tamsel's settings\n";
    for (const auto& [key, value] : m_Values) text += key + "=" + Escape(value) + "\n";
    AtomicFileWriter writer(m_File);
    writer.Temporary().Write(text.data(), text.size());
    writer.Commit();
}

}  // namespace tamsel
