#pragma once

#include <string>
#include <string_view>

namespace tamsel {

// The text of an SMF meta event as the user sees it. Files come from many
// systems, so the bytes are tried in turn: valid UTF-8 is UTF-8; else text
// that reads whole as CP932 is CP932; else Windows-1252, which takes any
// byte. The text ends at the first NUL byte. For showing only: the song's
// bytes are never replaced by what this returns.
[[nodiscard]] std::u16string DecodeSmfText(std::string_view bytes);

}  // namespace tamsel
