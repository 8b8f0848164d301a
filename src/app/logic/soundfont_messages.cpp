/*
 * Turns the built-in synthesizer's SoundFont reports into messages for the user, and builds the
 * window's built-in synthesizer options. The option callbacks read the chosen SoundFont from
 * settings, ask the song's own SoundFont object for a file to load, and pass reports on to the
 * message sink, so the synthesizer reaches all three only through these callbacks.
 */
#include "app/logic/soundfont_messages.h"

#include "app/logic/audio_commands.h"
#include "app/logic/tamsel_commands.h"
#include "app/logic/ui_texts.h"
#include "songfile/song_soundfont.h"
#include "text/unicode.h"

namespace tamsel::app {

std::string SoundFontReportText(const SoundFontReport& report)
{
    // Bytes of the name that are not UTF-8 show as replacement characters.
    const std::string name = Utf16ToUtf8(Utf8ToUtf16(report.soundFont.native()));
    // NoneInstalled, and any value outside the enumeration, fall through to the general
    // no-SoundFont text.
    switch (report.kind) {
    case SoundFontReport::Kind::FellBackToDefault: return "サウンドフォント " + name + " を読み込めません。標準のサウンドフォントで再生します。";
    case SoundFontReport::Kind::LoadFailed: return "サウンドフォント " + name + " を読み込めません。";
    case SoundFontReport::Kind::SongsOwnFailed: return std::string(kSongsOwnSoundFontFailedText);
    case SoundFontReport::Kind::NoneInstalled: break;
    }
    return std::string(kNoSoundFontText);
}

BuiltInSynthOptions WindowBuiltInSynth(SettingsStore& settings, DialogMessageSink& messages, SongSoundFont* own)
{
    // The callbacks capture `settings` and `messages` by reference and `own` by pointer, so all
    // three must outlive every call of the returned options.
    return {.soundFont = {},
            .soundFontSource = [&settings] { return ChosenSoundFont(settings); },
            .songSoundFont =
                [own] {
                    // Without a song SoundFont object, the request is empty.
                    if (!own) return SongSoundFontToLoad{};
                    // Ready() is asked again on each request, so the path always reflects the
                    // object's current state.
                    std::filesystem::path path = own->Ready();
                    return SongSoundFontToLoad{std::move(path), own->Embedded(), own->BankOffset()};
                },
            .fallBackToDefault = true,
            .soundFontReport = [&messages](const SoundFontReport& report) { messages.SoundFont(report); },
            .portDescription = kBuiltInSynthText};
}

}  // namespace tamsel::app
