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

// The same for text whose file names its encoding ("utf-8", "shift_jis",
// "windows-1251", any name iconv knows; case does not matter). Where the name
// is empty or unknown, or the bytes are not of that encoding, as DecodeSmfText.
[[nodiscard]] std::u16string DecodeNamedText(std::string_view bytes, std::string_view encoding);

}  // namespace tamsel
