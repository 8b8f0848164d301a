/*
 * Picks the SoundFont a song brings and keeps it across songs. WantedIdentity prefers a .sf2 or
 * .sf3 beside the song over one its file embeds, and names the choice by path, size and change
 * time. SongSoundFont compares that name with the one it holds, so Take reports a change only when
 * the SoundFont or its file's state differs. An embedded SoundFont is copied into an unlinked file
 * that EmbeddedSoundFontCopy owns through its descriptor. Loaded drops that copy once the
 * synthesizer has it, and Ready makes it again when it is needed later.
 */
#include "songfile/song_soundfont.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <utility>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/file.h"

namespace tamsel {

namespace fs = std::filesystem;

namespace {

// The file's name, size and time of change: a SoundFont rewritten in place is another one.
std::string IdentityOf(const fs::path& path, const std::string& part = {})
{
    struct stat status {};
    // When stat fails, the identity is the bare path, so the same file read later with its size
    // and time counts as a different SoundFont.
    if (::stat(path.c_str(), &status) != 0) return path.string() + part;
    return path.string() + part + "|" + std::to_string(status.st_size) + "|" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

fs::path PrivateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // An unset, empty or non-directory XDG_RUNTIME_DIR falls back to the system temporary folder.
    if (runtime && *runtime && fs::is_directory(runtime, error)) return runtime;
    return fs::temp_directory_path(error);
}

}  // namespace

fs::path SoundFontBeside(const fs::path& song)
{
    for (const char* extension : {".sf2", ".sf3"}) {
        fs::path candidate = song;
        candidate.replace_extension(extension);
        std::error_code error;
        // The inequality keeps a song that is itself named .sf2 or .sf3 from being found as its
        // own SoundFont; .sf2 wins when both exist.
        if (candidate != song && fs::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

namespace {

// A file in `folder` that only this user may read, already unlinked, so that
// no way of ending the process leaves it behind. Throws FileError.
int AnonymousFile(const fs::path& folder)
{
    std::string name = (folder / "tamsel-soundfont-XXXXXX.sf2").string();
    // Between its making and its unlinking no signal may end us.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    // The suffix length 4 keeps ".sf2" after the six X's, so the name still ends like a SoundFont;
    // O_CLOEXEC keeps child processes from inheriting the descriptor.
    const int file = ::mkostemps(name.data(), 4, O_CLOEXEC);
    // Saved at once: unlink and pthread_sigmask may overwrite errno before the throw.
    const int error = errno;
    if (file >= 0) ::unlink(name.c_str());
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (file < 0) throw FileError(FileOperation::Create, name, error);
    return file;
}

}  // namespace

EmbeddedSoundFontCopy::EmbeddedSoundFontCopy(const fs::path& songFile, ByteRange range)
{
    File song = File::OpenForReading(songFile);
    const int copy = AnonymousFile(PrivateFolder());
    // A loader that opens files by name reaches the unlinked copy through this path for as long as
    // the descriptor stays open.
    const fs::path name = "/proc/self/fd/" + std::to_string(copy);
    // The descriptor is closed here because a constructor that throws runs no destructor, and
    // m_Descriptor is not set until the copy is complete.
    const auto fail = [&](FileOperation operation, const fs::path& path, int error) {
        ::close(copy);
        throw FileError(operation, path, error);
    };
    // Copies in 64 KiB chunks; a range of 100000 bytes is read as 65536 and then 34464.
    std::vector<char> buffer(std::size_t{1} << 16);
    for (std::size_t done = 0; done < range.length;) {
        const std::size_t want = std::min(buffer.size(), range.length - done);
        const ssize_t got = ::pread(song.Descriptor(), buffer.data(), want, static_cast<off_t>(range.offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A read of zero before the range is done means the file is shorter than the range,
        // reported as EIO.
        if (got <= 0) fail(FileOperation::Read, songFile, got < 0 ? errno : EIO);
        // write may take only part of a chunk, so it loops until the whole chunk is written.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(copy, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) fail(FileOperation::Write, name, errno);
            written += put;
        }
        done += static_cast<std::size_t>(got);
    }
    m_Descriptor = copy;
    m_Path = name;
}

EmbeddedSoundFontCopy::EmbeddedSoundFontCopy(EmbeddedSoundFontCopy&& other) noexcept
    : m_Path(std::move(other.m_Path)), m_Descriptor(std::exchange(other.m_Descriptor, -1))
{
    // With the path cleared and the descriptor set to -1, the moved-from copy names nothing and
    // its destructor closes nothing.
    other.m_Path.clear();
}

EmbeddedSoundFontCopy::~EmbeddedSoundFontCopy()
{
    if (m_Descriptor >= 0) ::close(m_Descriptor);
}

namespace {

// Which SoundFont a song wants, and the one beside it if that is where it is.
std::string WantedIdentity(const fs::path& songFile, const SongExtras& extras, bool enabled, fs::path& beside)
{
    if (!enabled) return {};
    beside = SoundFontBeside(songFile);
    if (!beside.empty()) return IdentityOf(beside);
    // The "@offset" part tells apart embedded SoundFonts at different offsets of one song file.
    if (extras.embeddedSoundFont) return IdentityOf(songFile, "@" + std::to_string(extras.embeddedSoundFont->offset));
    return {};
}

}  // namespace

bool SongSoundFont::WouldChange(const fs::path& songFile, const SongExtras& extras, bool enabled) const
{
    fs::path beside;
    return WantedIdentity(songFile, extras, enabled, beside) != m_Identity;
}

bool SongSoundFont::Take(const fs::path& songFile, const SongExtras& extras, bool enabled, std::optional<FileError>& copyFailed)
{
    fs::path beside;
    const std::string identity = WantedIdentity(songFile, extras, enabled, beside);
    // Equal identities need no reload; this includes two songs in a row that both want the chosen
    // one.
    if (identity == m_Identity) return false;
    // Records whether a SoundFont other than the chosen one was in place before this song.
    const bool hadOne = !m_Identity.empty();
    m_Identity = identity;
    m_Path.clear();
    m_Copy.reset();
    m_Embedded = false;
    m_BankOffset = 0;
    if (!beside.empty()) {
        m_Path = beside;
        return true;
    }
    // An empty identity that differs from the held one is a switch back to the chosen one.
    if (identity.empty()) return true;
    try {
        // m_Identity is already set, so when this throws, the next song from the same unchanged
        // file compares equal and no second copy is tried.
        m_Copy.emplace(songFile, *extras.embeddedSoundFont);
        m_Path = m_Copy->Path();
        m_Embedded = true;
        m_SongFile = songFile;
        m_Range = *extras.embeddedSoundFont;
        m_BankOffset = extras.embeddedBankOffset;
        return true;
    } catch (const FileError& error) {
        // It stays wanted and failed: the chosen one plays, and songs after from the same file do not try again.
        copyFailed = error;
        // Nothing new is loaded, so this reports a change only if an earlier song's SoundFont must
        // give way to the chosen one.
        return hadOne;
    }
}

void SongSoundFont::Loaded()
{
    // Closing the descriptor frees the unlinked copy; m_Path still names it, which is why Ready
    // copies again.
    m_Copy.reset();
}

fs::path SongSoundFont::Ready()
{
    // A SoundFont beside the song, the chosen one, or an embedded copy still held is returned as
    // is.
    if (!m_Embedded || m_Copy) return m_Path;
    try {
        m_Copy.emplace(m_SongFile, m_Range);
        m_Path = m_Copy->Path();
        return m_Path;
    } catch (const FileError&) {
        return {};
    }
}

}  // namespace tamsel
