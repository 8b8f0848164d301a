#include "settings/text_encoding_choices.h"

#include <string_view>
#include <utility>
#include <vector>

namespace tamsel {

namespace {

struct Choice {
    TextEncoding encoding;
    std::string path;
};

// A line that does not read (a hand edit, a key from a later version) is left out.
std::vector<Choice> ReadChoices(const UserSettings& settings)
{
    std::vector<Choice> choices;
    const auto value = settings.Get(TextEncodingChoices::kKey);
    if (!value) return choices;
    std::string_view rest = *value;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab + 1 == line.size()) continue;
        const auto encoding = TextEncodingFromKey(line.substr(0, tab));
        if (!encoding || *encoding == TextEncoding::Automatic) continue;
        choices.push_back({*encoding, std::string(line.substr(tab + 1))});
    }
    return choices;
}

// The key of a file: its absolute path, so that one file is one entry however it was named.
std::string PathKey(const std::filesystem::path& file)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    return (error ? file : absolute).lexically_normal().native();
}

}  // namespace

TextEncoding TextEncodingChoices::For(const UserSettings& settings, const std::filesystem::path& file)
{
    const std::string key = PathKey(file);
    for (const Choice& choice : ReadChoices(settings)) {
        if (choice.path == key) return choice.encoding;
    }
    return TextEncoding::Automatic;
}

void TextEncodingChoices::Choose(UserSettings& settings, const std::filesystem::path& file, TextEncoding encoding)
{
    const std::string key = PathKey(file);
    // A line break in a path would split its line; such a file keeps no choice.
    const bool keepable = key.find('\n') == std::string::npos;
    std::vector<Choice> choices = ReadChoices(settings);
    std::erase_if(choices, [&](const Choice& choice) { return choice.path == key; });
    if (encoding != TextEncoding::Automatic && keepable) choices.insert(choices.begin(), {encoding, key});
    if (choices.size() > kMaxFiles) choices.resize(kMaxFiles);
    if (choices.empty()) {
        settings.Remove(kKey);
        return;
    }
    std::string value;
    for (const Choice& choice : choices) {
        if (!value.empty()) value += '\n';
        value += TextEncodingKey(choice.encoding);
        value += '\t';
        value += choice.path;
    }
    settings.Set(kKey, std::move(value));
}

}  // namespace tamsel
