#include "io/mapped_file.h"

#include <limits>

#include <sys/mman.h>

namespace tamsel {

MappedFile::MappedFile(File& file)
{
    const std::uint64_t length = file.Length();
    if (length > 0 && length <= std::numeric_limits<std::size_t>::max()) {
        // Populated at once: a song file is read whole straight away, so
        // taking its pages in one go saves a fault for every few of them.
        void* mapping = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                               file.Descriptor(), 0);
        if (mapping != MAP_FAILED) {
            m_Mapping = mapping;
            m_Size = static_cast<std::size_t>(length);
            return;
        }
    }
    file.SeekToBegin();
    m_Read = ReadToEnd(file);
}

MappedFile::~MappedFile()
{
    if (m_Mapping != nullptr) ::munmap(m_Mapping, m_Size);
}

std::span<const std::uint8_t> MappedFile::Bytes() const noexcept
{
    if (m_Mapping != nullptr) return {static_cast<const std::uint8_t*>(m_Mapping), m_Size};
    return {reinterpret_cast<const std::uint8_t*>(m_Read.data()), m_Read.size()};
}

}  // namespace tamsel
