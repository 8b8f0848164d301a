/*
 * Turns a song file's bytes into a CMidi and its display texts, telling the kind apart by the
 * first bytes. OpenSongFile reads only the leading twelve bytes and maps the file only when they
 * match a kind. LoadSongBytes then sends the bytes to the Standard MIDI, RIFF MIDI or Pellomar
 * path. An .rmi file is unwrapped by ReadRiffMidi, and its inner SMF is read like a plain one,
 * with fault offsets moved into the whole file. Its INFO texts and embedded SoundFont go into
 * SongExtras.
 */
#include "songfile/song_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "io/archive.h"
#include "io/atomic_file_writer.h"
#include "io/file.h"
#include "io/mapped_file.h"
#include "model/smf_codec.h"
#include "pellomar/decoder.h"
#include "model/karaoke.h"
#include "pellomar/header_texts.h"
#include "pellomar/meta_text.h"
#include "text/code_page.h"
#include "text/song_text.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

// Compared against the first four bytes only; the RIFF form needs twelve and is checked before
// these.
constexpr std::string_view kSmfMagic = "MThd";
constexpr std::string_view kPellomarMagic = "PLMR";

// Passes faults on with offsets in the whole file rather than in the part read.
class OffsetDiagnostics final : public DiagnosticsSink {
public:
    OffsetDiagnostics(DiagnosticsSink& target, std::uint64_t offset) : m_Target(target), m_Offset(offset) {}
    // Only the offset changes: a fault at 5 in an SMF that starts at file offset 20 reaches the
    // target as 25.
    void Report(const Diagnostic& diagnostic) override { m_Target.Report({diagnostic.fault, diagnostic.offset + m_Offset}); }

private:
    DiagnosticsSink& m_Target;
    std::uint64_t m_Offset;
};

// `encoding`: what an .rmi file says the song's texts are in, when it does.
void ReadSmfSong(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song, SongTexts& texts,
                 DiagnosticsSink& diagnostics, std::string_view encoding = {})
{
    ReadStandardMidi(bytes, song, diagnostics);
    DecodeSmfTexts(song, fileName, TextEncoding::Automatic, texts);
    if (!encoding.empty()) {
        // A shown title taken from a karaoke line, or stripped of "@T", differs from the title and
        // keeps its automatic decoding; otherwise it follows the re-decoded title.
        const bool shownIsTitle = texts.shownTitle == texts.title;
        texts.title = DecodeNamedText(song.GetTitle(), encoding);
        if (texts.title.empty()) texts.title = fileName;
        texts.copyright = DecodeNamedText(song.GetCopyRight(), encoding);
        if (shownIsTitle) texts.shownTitle = texts.title;
    }
}

// Warnings about a cut length map to RiffLength; every other fault maps to RiffChunk.
ReadFault RiffFault(RiffMidiFault fault)
{
    switch (fault) {
    case RiffMidiFault::FormLength:
    case RiffMidiFault::DataLength:
    case RiffMidiFault::ChunkPastEnd: return ReadFault::RiffLength;
    default: return ReadFault::RiffChunk;
    }
}

SongKind ReadRiffMidiSong(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song,
                          SongTexts& texts, DiagnosticsSink& diagnostics, SongExtras& extras)
{
    const RiffMidiRead read = ReadRiffMidi(bytes);
    if (!read.contents) {
        // Whatever fault ReadRiffMidi met, one RiffChunk report is made at its offset, and song
        // and texts are left untouched.
        diagnostics.Report({ReadFault::RiffChunk, read.faultOffset});
        return SongKind::Neither;
    }
    for (const RiffMidiWarning& warning : read.warnings) diagnostics.Report({RiffFault(warning.fault), warning.offset});
    const RiffMidi& contents = *read.contents;
    // Offsets inside the SMF count from the wrapped bytes, so they are moved by the data chunk's
    // file offset.
    OffsetDiagnostics inFile(diagnostics, contents.smf.offset);
    const RiffMidiInfo& info = contents.info;
    // INFO texts are decoded with the IENC encoding; an empty name lets the file name be the
    // fallback title.
    const std::u16string name = DecodeNamedText(info.name, info.encoding);
    // The song's own title first: INAM stands in for a missing one, ahead of the file's name.
    ReadSmfSong(bytes.subspan(contents.smf.offset, contents.smf.length), name.empty() ? fileName : name, song, texts,
                inFile, info.songEncoding);
    extras.embeddedSoundFont = contents.soundFont;
    extras.embeddedBankOffset = contents.bankOffset;
    extras.songTextEncoding = info.songEncoding;
    extras.riffTexts = {.name = name,
                        .artist = DecodeNamedText(info.artist, info.encoding),
                        .copyright = DecodeNamedText(info.copyright, info.encoding),
                        .comment = DecodeNamedText(info.comment, info.encoding)};
    if (texts.copyright.empty()) texts.copyright = extras.riffTexts.copyright;
    // Neither bank problem has a chunk offset here, so both are reported at 0.
    if (contents.soundFontBroken) diagnostics.Report({ReadFault::EmbeddedSoundFont, 0});
    if (contents.dlsLeftOut) diagnostics.Report({ReadFault::EmbeddedDls, 0});
    return SongKind::RiffMidi;
}

}  // namespace

std::u16string DisplayName(const std::filesystem::path& path) { return Utf8ToUtf16(path.filename().string()); }

void DecodeSmfTexts(const CMidi& song, std::u16string_view fileName, TextEncoding encoding, SongTexts& texts)
{
    texts.title = DecodeSmfText(song.GetTitle(), encoding);
    if (texts.title.empty()) texts.title = fileName;
    texts.copyright = DecodeSmfText(song.GetCopyRight(), encoding);
    // A non-empty karaoke title wins; without one, a title u"@TMy Song" shows as u"My Song". The
    // file-name fallback comes first, so a name starting with "@T" is stripped too.
    if (const auto karaoke = KaraokeTitleBytes(song); karaoke && !karaoke->empty()) {
        texts.shownTitle = DecodeSmfText(*karaoke, encoding);
    } else if (texts.title.starts_with(u"@T")) {
        texts.shownTitle = texts.title.substr(2);
    } else {
        texts.shownTitle = texts.title;
    }
}

SongKind DetectSongKind(std::span<const std::uint8_t> firstBytes) noexcept
{
    if (IsRiffMidi(firstBytes)) return SongKind::RiffMidi;
    if (firstBytes.size() < 4) return SongKind::Neither;
    const std::string_view magic(reinterpret_cast<const char*>(firstBytes.data()), 4);
    if (magic == kSmfMagic) return SongKind::StandardMidi;
    if (magic == kPellomarMagic) return SongKind::Pellomar;
    return SongKind::Neither;
}

SongKind LoadSongBytes(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song, SongTexts& texts,
                       DiagnosticsSink& diagnostics, std::uint64_t memoryLimit)
{
    SongExtras ignored;
    return LoadSongBytes(bytes, fileName, song, texts, diagnostics, ignored, memoryLimit);
}

SongKind LoadSongBytes(std::span<const std::uint8_t> bytes, std::u16string_view fileName, CMidi& song, SongTexts& texts,
                       DiagnosticsSink& diagnostics, SongExtras& extras, std::uint64_t memoryLimit)
{
    // Cleared up front, so a file of neither kind, or a read that throws, never leaves a previous
    // file's extras.
    extras = {};
    const SongKind kind = DetectSongKind(bytes);
    if (kind == SongKind::StandardMidi) {
        // Falls through to return the kind, as the Pellomar path does; only the RIFF path can turn
        // into Neither.
        ReadSmfSong(bytes, fileName, song, texts, diagnostics);
    } else if (kind == SongKind::RiffMidi) {
        return ReadRiffMidiSong(bytes, fileName, song, texts, diagnostics, extras);
    } else if (kind == SongKind::Pellomar) {
        // The file's bytes and their UTF-16 text stay while the song is made.
        SongBudget budget(memoryLimit);
        // Charged before decoding: a 1,000-byte file takes 3,000 bytes with a two-byte char16_t,
        // the bytes plus their UTF-16 text.
        budget.Take(bytes.size() * (1 + sizeof(char16_t)));
        const std::u16string text = AnsiToUtf16({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
        PellomarHeaderTexts header = ReadPellomarHeaderTexts(text, fileName);
        // Decoded aside, so that a song too large to hold changes nothing.
        CMidi decoded(0, 0);
        // The fresh song starts from the current song's header before decoding fills it.
        decoded.m_Header = song.m_Header;
        DecodePellomarText(decoded, text, budget);
        song = std::move(decoded);
        texts.title = std::move(header.title);
        texts.copyright = std::move(header.builder);
        texts.comment = std::move(header.comment);
        texts.shownTitle = texts.title;
    }
    return kind;
}

SongKind OpenSongFile(const std::filesystem::path& path, CMidi& song, SongTexts& texts, DiagnosticsSink& diagnostics,
                      std::uint64_t memoryLimit)
{
    SongExtras ignored;
    return OpenSongFile(path, song, texts, diagnostics, ignored, memoryLimit);
}

SongKind OpenSongFile(const std::filesystem::path& path, CMidi& song, SongTexts& texts, DiagnosticsSink& diagnostics,
                      SongExtras& extras, std::uint64_t memoryLimit)
{
    extras = {};
    File file = File::OpenForReading(path);
    // Enough for "RIFF" <length> "RMID"; the other kinds need the first four.
    std::array<std::uint8_t, 12> magic{};
    // A file shorter than twelve bytes gives a shorter span, which DetectSongKind handles through
    // its size checks.
    const std::size_t got = file.Read(magic.data(), magic.size());
    if (DetectSongKind(std::span(magic.data(), got)) == SongKind::Neither) return SongKind::Neither;
    // The mapping lives until LoadSongBytes returns, so every span read from it stays valid.
    const MappedFile contents(file);
    return LoadSongBytes(contents.Bytes(), DisplayName(path), song, texts, diagnostics, extras, memoryLimit);
}

void SaveStandardMidiFile(const CMidi& song, const std::filesystem::path& path, TemporaryFileWatch* watch)
{
    AtomicFileWriter writer(path, watch);
    CArchive archive(writer.Temporary(), CArchive::Mode::Store, CArchive::kLargeBufferSize);
    WriteStandardMidi(song, archive);
    // Closing flushes the archive's buffer into the temporary file before Commit, so the committed
    // file holds every byte written.
    archive.Close();
    // If anything above throws, Commit is never reached.
    writer.Commit();
}

}  // namespace tamsel
