#pragma once

#include <string>
#include <string_view>

#include "text/text_encoding.h"

namespace tamsel {

// The text of an SMF meta event as the user sees it. With `Automatic`, as
// files come from many systems: valid UTF-8 is UTF-8; else CP932 or
// Windows-1252, whichever reads more like text (CP932 takes "Pr\xE4ludium"
// as a kanji); with another encoding, the bytes read as that. The text ends
// at the first NUL byte. For showing only: the song's bytes are never
// replaced by what this returns.
[[nodiscard]] std::u16string DecodeSmfText(std::string_view bytes, TextEncoding encoding = TextEncoding::Automatic);

// The same for text whose file names its encoding ("utf-8", "shift_jis",
// "windows-1251", any name iconv knows; case does not matter). Where the name
// is empty or unknown, or the bytes are not of that encoding, as DecodeSmfText.
[[nodiscard]] std::u16string DecodeNamedText(std::string_view bytes, std::string_view encoding);

}  // namespace tamsel
