/*
 * Names audio formats, sizes WAV files before they are written, and streams rendered audio into a
 * file through libsndfile. AudioFileWriter opens libsndfile with the DescriptorIo callbacks. These
 * work on a StreamOutput that holds the temporary's descriptor and a position and length counted
 * from where that descriptor stood at open. On a file, every write lands at its place through
 * pwrite; on a pipe or terminal, bytes only go forward. The callbacks cannot throw, so they keep
 * an errno value, which the constructor, Write and Commit turn into a FileError after each
 * libsndfile call.
 */
#include "render/audio_file.h"

#include "io/free_space.h"
#include "render/sndfile_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tamsel {

// What libsndfile's reads, writes and seeks reach: the output's descriptor.
// The callbacks cannot throw, so the first error is kept for the writer.
struct StreamOutput {
    // Belongs to the AtomicFileWriter's temporary; nothing here closes it.
    int descriptor = -1;
    bool seekable = true;
    std::int64_t start = 0;     // where the audio begins: a file behind /dev/stdout may hold bytes before it
    std::int64_t position = 0;  // from `start`
    // The furthest position written, which get_filelen reports in place of the descriptor's own
    // size.
    std::int64_t length = 0;
    std::int64_t sent = 0;      // where nothing can seek: the bytes passed on so far
    // An errno value; only the first one is kept.
    int error = 0;
};

namespace {

// The headers libsndfile writes (WAV's, or RF64's with its extra chunks)
// take far less than this.
constexpr std::uint64_t kHeaderRoom = 4096;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Two bytes for every format but the 24-bit ones; only the WAV sizes use it.
int BytesPerSample(AudioFormat format) { return format == AudioFormat::Wav24 || format == AudioFormat::Flac24 ? 3 : 2; }

bool IsWav(AudioFormat format) { return format == AudioFormat::Wav16 || format == AudioFormat::Wav24; }

// `largerThanWav` swaps the WAV container for RF64 and leaves the other formats alone; 0 answers a
// value outside the enum.
int SndFileFormat(AudioFormat format, bool largerThanWav)
{
    const int wav = largerThanWav ? SF_FORMAT_RF64 : SF_FORMAT_WAV;
    switch (format) {
    case AudioFormat::Wav16: return wav | SF_FORMAT_PCM_16;
    case AudioFormat::Wav24: return wav | SF_FORMAT_PCM_24;
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::Flac24: return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    case AudioFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

StreamOutput& Of(void* data) { return *static_cast<StreamOutput*>(data); }

// Writes all of `count` bytes at `offset` (or, with no offset, where the
// descriptor stands); false with the error kept when that fails.
bool WriteAll(StreamOutput& output, const unsigned char* bytes, std::int64_t count, std::optional<std::int64_t> offset)
{
    while (count > 0) {
        // At most 1 MiB per call.
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20));
        const ssize_t written = offset ? ::pwrite(output.descriptor, bytes, chunk, *offset) : ::write(output.descriptor, bytes, chunk);
        // An interrupted call is retried with the same bytes.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes keeps ENOSPC, since there is no errno to keep.
            if (output.error == 0) output.error = written < 0 ? errno : ENOSPC;
            return false;
        }
        bytes += written;
        count -= written;
        // pwrite leaves the descriptor where it was, so the offset is moved by hand; write moves
        // the descriptor itself.
        if (offset) *offset += written;
    }
    return true;
}

SF_VIRTUAL_IO DescriptorIo()
{
    SF_VIRTUAL_IO io{};
    // The tracked length, so bytes the file held before `start` are not counted.
    io.get_filelen = [](void* data) -> sf_count_t { return Of(data).length; };
    io.seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        StreamOutput& output = Of(data);
        // Every seek, SEEK_SET included, counts from `start`. Seeking past the end is allowed and
        // only a negative result is refused: at 100, SEEK_CUR by -200 gives -1 and leaves the
        // position as it was.
        const sf_count_t base = whence == SEEK_CUR ? output.position : whence == SEEK_END ? output.length : 0;
        if (base + offset < 0) return -1;
        output.position = base + offset;
        return output.position;
    };
    io.read = [](void* buffer, sf_count_t count, void* data) -> sf_count_t {
        StreamOutput& output = Of(data);
        // What has been passed on to a pipe cannot be read back.
        if (!output.seekable) return 0;
        // Clamped to what has been written, so a position at or past the end reads nothing.
        const sf_count_t wanted = std::max<sf_count_t>(0, std::min(count, output.length - output.position));
        sf_count_t done = 0;
        while (done < wanted) {
            const ssize_t got = ::pread(output.descriptor, static_cast<unsigned char*>(buffer) + done,
                                        static_cast<std::size_t>(wanted - done), output.start + output.position + done);
            if (got < 0 && errno == EINTR) continue;
            // End of file or an error ends the read short, and what was read still counts.
            if (got <= 0) break;
            done += got;
        }
        output.position += done;
        return done;
    };
    io.write = [](const void* buffer, sf_count_t count, void* data) -> sf_count_t {
        StreamOutput& output = Of(data);
        const auto* bytes = static_cast<const unsigned char*>(buffer);
        if (output.seekable) {
            // A failed write returns 0 and leaves the position unmoved.
            if (!WriteAll(output, bytes, count, output.start + output.position)) return 0;
        } else {
            // Headers rewritten at the end fall on bytes already passed on:
            // only what goes past them can still be sent.
            const sf_count_t skipped = std::clamp<sf_count_t>(output.sent - output.position, 0, count);
            // A write beyond what was sent would leave a gap that a pipe cannot fill, so it fails
            // with ESPIPE.
            if (output.position > output.sent) {
                if (output.error == 0) output.error = ESPIPE;
                return 0;
            }
            if (!WriteAll(output, bytes + skipped, count - skipped, std::nullopt)) return 0;
            // max keeps `sent` from moving back when a rewrite lies wholly within it.
            output.sent = std::max(output.sent, output.position + count);
        }
        output.position += count;
        output.length = std::max(output.length, output.position);
        return count;
    };
    io.tell = [](void* data) -> sf_count_t { return Of(data).position; };
    return io;
}

}  // namespace

std::optional<AudioFormat> AudioFormatNamed(std::string_view name, int bits)
{
    // Any other depth gives nothing for every name, Ogg included.
    if (bits != 16 && bits != 24) return std::nullopt;
    const std::string lower = Lower(name);
    // WithBits turns the 16-bit value into Wav24 when `bits` is 24.
    if (lower == "wav") return WithBits(AudioFormat::Wav16, bits);
    if (lower == "flac") return WithBits(AudioFormat::Flac, bits);
    if (lower == "ogg") return AudioFormat::OggVorbis;
    return std::nullopt;
}

std::optional<AudioFormat> AudioFormatOf(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    // A bare "." gives nothing; ".WAV" gives "WAV", which is read as Wav16.
    if (extension.size() < 2) return std::nullopt;
    return AudioFormatNamed(std::string_view(extension).substr(1));
}

AudioFormat WithBits(AudioFormat format, int bits)
{
    // Any depth other than 24 gives the 16-bit format.
    const bool deep = bits == 24;
    switch (format) {
    case AudioFormat::Wav16:
    case AudioFormat::Wav24: return deep ? AudioFormat::Wav24 : AudioFormat::Wav16;
    case AudioFormat::Flac:
    case AudioFormat::Flac24: return deep ? AudioFormat::Flac24 : AudioFormat::Flac;
    case AudioFormat::OggVorbis: return format;
    }
    return format;
}

bool HasBitDepth(AudioFormat format) { return format != AudioFormat::OggVorbis; }

std::string_view AudioExtension(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav16:
    case AudioFormat::Wav24: return ".wav";
    case AudioFormat::Flac:
    case AudioFormat::Flac24: return ".flac";
    case AudioFormat::OggVorbis: return ".ogg";
    }
    return {};
}

std::optional<std::uint64_t> LargestAudioFileSize(AudioFormat format, std::int64_t frames)
{
    if (!IsWav(format)) return std::nullopt;
    // Two channels make 4 bytes a frame for Wav16 and 6 for Wav24. A minute at 44,100 Hz in Wav16
    // is 2,646,000 frames, which is 10,584,000 bytes plus 4096 for the header.
    const auto frameBytes = static_cast<std::uint64_t>(2 * BytesPerSample(format));
    // A negative count is taken as 0, leaving only the header room.
    const auto count = static_cast<std::uint64_t>(std::max<std::int64_t>(frames, 0));
    // Where the product would overflow, the size saturates at the largest uint64 value.
    if (count > (std::numeric_limits<std::uint64_t>::max() - kHeaderRoom) / frameBytes) return std::numeric_limits<std::uint64_t>::max();
    return count * frameBytes + kHeaderRoom;
}

std::optional<AudioRoomShortfall> CheckRoomForAudio(const std::filesystem::path& target, AudioFormat format, std::int64_t frames)
{
    const auto needed = LargestAudioFileSize(format, frames);
    if (!needed) return std::nullopt;
    const auto available = FreeSpaceFor(target);
    // When free space cannot be learned, no shortfall is claimed.
    if (!available || *available >= *needed) return std::nullopt;
    return AudioRoomShortfall{.needed = *needed, .available = *available};
}

// Runs only for a file that Commit has not released, as when the writer is dropped or a Write
// threw.
void AudioFileWriter::SndFileCloser::operator()(sf_private_tag* file) const { TrySndfile()->sf_close(file); }

AudioFileWriter::AudioFileWriter(const std::filesystem::path& target, AudioFormat format, int sampleRate, std::int64_t mostFrames,
                                 TemporaryFileWatch* watch)
    : m_Target(target), m_Writer(target, watch), m_Output(std::make_unique<StreamOutput>())
{
    // Getting no library from TrySndfile fails creation with ELIBACC.
    m_Sndfile = TrySndfile();
    if (!m_Sndfile) throw FileError(FileOperation::Create, m_Target, ELIBACC);
    StreamOutput& output = *m_Output;
    output.descriptor = m_Writer.Temporary().Descriptor();
    // A file opened for appending would put header rewrites at its end.
    const off_t start = ::lseek(output.descriptor, 0, SEEK_CUR);
    output.seekable = start >= 0 && (::fcntl(output.descriptor, F_GETFL) & O_APPEND) == 0;
    output.start = output.seekable ? start : 0;
    // Checked before libsndfile is opened, so nothing is written to the stream for a WAV.
    if (!output.seekable && IsWav(format)) throw FileError(FileOperation::Create, m_Target, ESPIPE);

    const auto largest = LargestAudioFileSize(format, mostFrames);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    // RF64 is chosen once the largest WAV passes 4,294,967,295 bytes. Wav16 with mostFrames
    // 1,073,741,824 needs 4,294,971,392 and gets RF64, while mostFrames 0 needs 4096 and stays
    // WAV.
    info.format = SndFileFormat(format, largest && *largest > std::numeric_limits<std::uint32_t>::max());
    // Built once and shared by every writer, since each writer's state travels in the user-data
    // pointer; being static, it outlives every file opened with it.
    static SF_VIRTUAL_IO io = DescriptorIo();
    // m_Output lives on the heap, so the pointer handed to libsndfile stays put for the file's
    // whole life.
    m_File.reset(m_Sndfile->sf_open_virtual(&io, SFM_WRITE, &info, m_Output.get()));
    // An error that a callback kept while the header was written wins over EINVAL.
    if (!m_File) Fail(FileOperation::Create, EINVAL);
    // Overs are clipped rather than wrapped round in the integer formats.
    m_Sndfile->sf_command(m_File.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

// Defined here, where StreamOutput is complete. Members are destroyed in reverse order, so m_File
// closes first, while the StreamOutput and the temporary it writes to still exist.
AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::Fail(FileOperation operation, int fallbackError)
{
    throw FileError(operation, m_Target, m_Output->error != 0 ? m_Output->error : fallbackError);
}

void AudioFileWriter::Write(std::span<const float> interleaved)
{
    // Two floats make a frame; an odd last float is not written.
    const auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    // An error kept by a callback fails the write even when libsndfile reports every frame as
    // taken.
    if (m_Sndfile->sf_writef_float(m_File.get(), interleaved.data(), frames) != frames || m_Output->error != 0)
        Fail(FileOperation::Write, EIO);
}

void AudioFileWriter::Commit()
{
    // Closing writes the header and what the encoder still holds.
    const int error = m_Sndfile->sf_error(m_File.get());
    // Released first so the closer does not run again on a closed file; closing happens even when
    // an error is already known.
    const int closed = m_Sndfile->sf_close(m_File.release());
    if (error != SF_ERR_NO_ERROR || closed != 0 || m_Output->error != 0) Fail(FileOperation::Write, EIO);
    // Reached only when every check has passed; after Fail the temporary is not committed.
    m_Writer.Commit();
}

}  // namespace tamsel
