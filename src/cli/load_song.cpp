/*
 * Loads a song for the commands and reports problems on standard error. LoadSong opens the file
 * and turns any exception into one line ending with the caller's consequence text. It prints each
 * read fault as a warning, or keeps the embedded-bank faults aside when asked, and rejects a file
 * of neither kind. ChooseSoundFont picks the playing SoundFont from --soundfont or the user
 * settings.
 */
#include "cli/load_song.h"

#include <cstdio>
#include <exception>

#include "cli/core_texts.h"
#include "cli/shown_name.h"
#include "io/file.h"
#include "model/song_budget.h"
#include "settings/user_settings.h"

namespace tamsel::cli {

void SayReadFault(const std::filesystem::path& input, const Diagnostic& fault)
{
    const std::string_view text = ReadFaultText(fault.fault);
    // The view is printed with a precision and a pointer, since a string_view need not end in a
    // null.
    std::fprintf(stderr, "tamsel-cli: warning: %s: %.*s (offset %llu)\n", ShownName(input).c_str(), static_cast<int>(text.size()), text.data(),
                 static_cast<unsigned long long>(fault.offset));
}

std::optional<LoadedSong> LoadSong(const std::filesystem::path& input, std::string_view consequence, SoundFontFaults soundFontFaults)
{
    // The length serves as the %.*s precision in every message below, because consequence is a
    // view that need not be null-terminated.
    const auto tail = static_cast<int>(consequence.size());
    LoadedSong loaded;
    CollectingDiagnostics faults;
    try {
        loaded.kind = OpenSongFile(input, loaded.song, loaded.texts, faults, loaded.extras);
    } catch (const FileError& error) {
        std::fprintf(stderr, "tamsel-cli: %s%.*s\n", ShownError(error).c_str(), tail, consequence.data());
        return std::nullopt;
    } catch (const SongTooLarge& error) {
        std::fprintf(stderr, "tamsel-cli: %s: %s%.*s\n", ShownName(input).c_str(), error.what(), tail, consequence.data());
        return std::nullopt;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tamsel-cli: cannot read %s: %s%.*s\n", ShownName(input).c_str(), error.what(), tail, consequence.data());
        return std::nullopt;
    }
    bool otherFaults = false;
    for (const Diagnostic& fault : faults.Reports()) {
        const bool ofBanks = fault.fault == ReadFault::EmbeddedSoundFont || fault.fault == ReadFault::EmbeddedDls;
        if (ofBanks && soundFontFaults == SoundFontFaults::Kept) {
            loaded.soundFontFaults.push_back(fault);
            continue;
        }
        otherFaults = true;
        SayReadFault(input, fault);
    }
    // This check comes after the faults are printed, so any warnings found before the kind was
    // ruled out still show above the final error.
    if (loaded.kind == SongKind::Neither) {
        std::fprintf(stderr, "tamsel-cli: %s is neither a Standard MIDI File nor a Pellomar file%.*s\n", ShownName(input).c_str(),
                     tail, consequence.data());
        return std::nullopt;
    }
    // Only faults that were printed count; bank faults kept aside leave hadFaults false.
    loaded.hadFaults = otherFaults;
    return loaded;
}

SoundFontChoice ChooseSoundFont(const std::filesystem::path& given)
{
    // A given path is both the named and the playing SoundFont, and it turns off the song's own
    // SoundFont; the settings are not read at all.
    if (!given.empty()) return {.given = given, .soundFont = given, .songsOwnPlays = false};
    const UserSettings settings = UserSettings::Load();
    return {.given = {},
            .soundFont = settings.Get(UserSettings::kSoundFont).value_or(std::string()),
            .songsOwnPlays = UserSettings::SongsOwnSoundFont(settings)};
}

}  // namespace tamsel::cli
