#pragma once

#include <string>

#include "io/file.h"

namespace tamsel::app {

// A file-layer error as the window shows it, in Japanese (UTF-8): what
// failed, the path, and the reason where it is a common one (otherwise the
// system's own text). `shownPath` is the path already made displayable.
[[nodiscard]] std::string FileErrorText(FileOperation operation, const std::string& shownPath, int errorNumber);

}  // namespace tamsel::app
