#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "io/file.h"

namespace tamsel {

// The whole of an open file, mapped into memory instead of copied, for as
// long as this object lives. Where a file cannot be mapped (an empty file,
// a file system that does not map) its bytes are read instead.
class MappedFile {
public:
    // Throws FileError when the file can be neither mapped nor read.
    explicit MappedFile(File& file);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    [[nodiscard]] std::span<const std::uint8_t> Bytes() const noexcept;

private:
    void* m_Mapping = nullptr;
    std::size_t m_Size = 0;
    std::string m_Read;
};

}  // namespace tamsel
