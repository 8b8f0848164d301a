#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/load_song.h"
#include "io/file.h"
#include "songfile/song_file.h"
#include "text/code_page.h"
#include "text/song_text.h"
#include "text/unicode.h"

namespace tamsel::cli {

namespace {

const char* KindName(SongKind kind)
{
    switch (kind) {
        case SongKind::Pellomar: return "Pellomar file";
        case SongKind::RiffMidi: return "RIFF MIDI file";
        // Every other kind falls here; LoadSong returns no song of kind Neither, so only Standard
        // MIDI Files reach this case.
        default: return "Standard MIDI File";
    }
}

// Prints "label: text"; further lines of a several-line text are indented.
void PrintText(const char* label, std::u16string_view text)
{
    std::string value = Utf16ToUtf8(text);
    std::string shown;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A CR directly before an LF is dropped, so "a\r\nb" prints as "a", a newline, two spaces,
        // then "b"; a lone CR is kept.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') continue;
        shown.push_back(value[i]);
        if (value[i] == '\n') shown.append("  ");
    }
    std::printf("%s: %s\n", label, shown.c_str());
}

}  // namespace

int RunInfo(std::span<const std::string_view> args)
{
    int exitStatus = kExitOk;
    const std::optional<Arguments> arguments = ReadCommandLine(kInfoRules, args, exitStatus);
    if (!arguments) return exitStatus;
    const std::string& input = arguments->file;
    const std::optional<LoadedSong> loaded = LoadSong(input);
    if (!loaded) return kExitNothingWritten;
    const CMidi& song = loaded->song;
    const SongTexts& texts = loaded->texts;
    const SongKind kind = loaded->kind;

    std::printf("kind: %s\n", KindName(kind));
    if (loaded->extras.embeddedSoundFont)
        std::printf("soundfont: embedded, %zu bytes, bank offset %d\n", loaded->extras.embeddedSoundFont->length,
                    loaded->extras.embeddedBankOffset);
    std::printf("format: %u\ntracks: %u\ndivision: %u\n", unsigned{song.m_Header.m_Format},
                unsigned{song.m_Header.m_TrackCount}, unsigned{song.m_Header.m_Division});
    std::size_t index = 0;
    for (const CMidiTrack& track : song.Tracks()) {
        std::uint64_t ticks = 0;
        // The deltas are summed in 64 bits, so the total is the tick of the track's last event,
        // its length.
        for (const CMidiObj& event : track.m_EventList) ticks += event.m_Delta;
        std::printf("track %zu: %zu events, %llu ticks\n", index++, track.m_EventList.size(),
                    static_cast<unsigned long long>(ticks));
    }
    // A Pellomar song's texts were made in CP932 by the decoder; an SMF's may
    // come from anywhere.
    const std::string& encoding = loaded->extras.songTextEncoding;
    const auto decode = [kind, &encoding](std::string_view bytes) {
        return kind == SongKind::Pellomar ? AnsiToUtf16(bytes) : DecodeNamedText(bytes, encoding);
    };
    PrintText("title", decode(song.GetTitle()));
    PrintText("copyright", decode(song.GetCopyRight()));
    // An .rmi file's INFO texts, those it has.
    const RiffMidiTexts& riff = loaded->extras.riffTexts;
    for (const auto& [label, text] : {std::pair{"rmi name", &riff.name}, std::pair{"rmi artist", &riff.artist},
                                      std::pair{"rmi copyright", &riff.copyright}, std::pair{"rmi comment", &riff.comment}}) {
        if (!text->empty()) PrintText(label, *text);
    }
    if (kind == SongKind::Pellomar) {
        PrintText("pellomar title", texts.title);
        PrintText("pellomar builder", texts.copyright);
        PrintText("pellomar comment", texts.comment);
    }
    return loaded->hadFaults ? kExitWrittenWithFaults : kExitOk;
}

}  // namespace tamsel::cli
