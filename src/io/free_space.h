#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tamsel {

// The bytes an unprivileged user may still write on the filesystem that a
// file written at `target` lands on (that of the file a link leads to, or
// of the folder a new file goes into). Nothing when it cannot be known, or
// when `target` is a device or FIFO that takes the bytes without storing them.
[[nodiscard]] std::optional<std::uint64_t> FreeSpaceFor(const std::filesystem::path& target);

}  // namespace tamsel
