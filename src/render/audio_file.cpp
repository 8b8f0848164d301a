#include "render/audio_file.h"

#include "render/sndfile_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tamsel {

namespace {

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int SndFileFormat(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case AudioFormat::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case AudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case AudioFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

template <typename Encoded>
SF_VIRTUAL_IO MemoryIo()
{
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) -> sf_count_t { return static_cast<sf_count_t>(static_cast<Encoded*>(data)->bytes.size()); };
    io.seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
        auto* encoded = static_cast<Encoded*>(data);
        const sf_count_t base = whence == SEEK_CUR ? encoded->position
                                : whence == SEEK_END ? static_cast<sf_count_t>(encoded->bytes.size())
                                                     : 0;
        if (base + offset < 0) return -1;
        encoded->position = base + offset;
        return encoded->position;
    };
    io.read = [](void* buffer, sf_count_t count, void* data) -> sf_count_t {
        auto* encoded = static_cast<Encoded*>(data);
        const auto size = static_cast<sf_count_t>(encoded->bytes.size());
        const sf_count_t available = std::max<sf_count_t>(0, std::min(count, size - encoded->position));
        if (available > 0) std::memcpy(buffer, encoded->bytes.data() + encoded->position, static_cast<std::size_t>(available));
        encoded->position += available;
        return available;
    };
    io.write = [](const void* buffer, sf_count_t count, void* data) -> sf_count_t {
        auto* encoded = static_cast<Encoded*>(data);
        const auto end = static_cast<std::size_t>(encoded->position + count);
        if (end > encoded->bytes.size()) encoded->bytes.resize(end);
        std::memcpy(encoded->bytes.data() + encoded->position, buffer, static_cast<std::size_t>(count));
        encoded->position += count;
        return count;
    };
    io.tell = [](void* data) -> sf_count_t { return static_cast<Encoded*>(data)->position; };
    return io;
}

}  // namespace

std::optional<AudioFormat> AudioFormatNamed(std::string_view name, int bits)
{
    const std::string lower = Lower(name);
    if (lower == "wav") {
        if (bits == 16) return AudioFormat::Wav16;
        if (bits == 24) return AudioFormat::Wav24;
        return std::nullopt;
    }
    if (lower == "flac") return AudioFormat::Flac;
    if (lower == "ogg") return AudioFormat::OggVorbis;
    return std::nullopt;
}

std::optional<AudioFormat> AudioFormatOf(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    if (extension.size() < 2) return std::nullopt;
    return AudioFormatNamed(std::string_view(extension).substr(1));
}

std::string_view AudioExtension(AudioFormat format)
{
    switch (format) {
    case AudioFormat::Wav16:
    case AudioFormat::Wav24: return ".wav";
    case AudioFormat::Flac: return ".flac";
    case AudioFormat::OggVorbis: return ".ogg";
    }
    return {};
}

void AudioFileWriter::SndFileCloser::operator()(sf_private_tag* file) const { TrySndfile()->sf_close(file); }

AudioFileWriter::AudioFileWriter(const std::filesystem::path& target, AudioFormat format, int sampleRate)
    : m_Target(target), m_Writer(target)
{
    m_Sndfile = TrySndfile();
    if (!m_Sndfile) throw FileError(FileOperation::Create, m_Target, ELIBACC);
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SndFileFormat(format);
    static SF_VIRTUAL_IO io = MemoryIo<Encoded>();
    m_File.reset(m_Sndfile->sf_open_virtual(&io, SFM_WRITE, &info, &m_Encoded));
    if (!m_File) throw FileError(FileOperation::Create, m_Target, EINVAL);
    // Overs are clipped rather than wrapped round in the integer formats.
    m_Sndfile->sf_command(m_File.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioFileWriter::~AudioFileWriter() = default;

void AudioFileWriter::Write(std::span<const float> interleaved)
{
    const auto frames = static_cast<sf_count_t>(interleaved.size() / 2);
    if (m_Sndfile->sf_writef_float(m_File.get(), interleaved.data(), frames) != frames) throw FileError(FileOperation::Write, m_Target, EIO);
}

void AudioFileWriter::Commit()
{
    // Closing writes the header and what the encoder still holds.
    const int error = m_Sndfile->sf_error(m_File.get());
    const int closed = m_Sndfile->sf_close(m_File.release());
    if (error != SF_ERR_NO_ERROR || closed != 0) throw FileError(FileOperation::Write, m_Target, EIO);
    m_Writer.Temporary().Write(m_Encoded.bytes.data(), m_Encoded.bytes.size());
    m_Writer.Commit();
}

}  // namespace tamsel
