#pragma once

#include <filesystem>
#include <string>

#include "settings/user_settings.h"
#include "text/text_encoding.h"

namespace tamsel {

// The text encoding the user chose for a song file, kept in the settings
// file under one key as "key<TAB>path" lines, the latest first. Only the
// latest kMaxFiles choices are kept, so the settings file stays small.
class TextEncodingChoices {
public:
    static constexpr std::string_view kKey = "text.encodings";
    static constexpr std::size_t kMaxFiles = 200;

    // Automatic for a file with no choice kept.
    [[nodiscard]] static TextEncoding For(const UserSettings& settings, const std::filesystem::path& file);
    // Keeps `encoding` for `file`; Automatic forgets the choice.
    static void Choose(UserSettings& settings, const std::filesystem::path& file, TextEncoding encoding);
};

}  // namespace tamsel
