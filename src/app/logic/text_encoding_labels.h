#pragma once

#include <string_view>

#include "text/text_encoding.h"

namespace tamsel::app {

// The name of a text encoding in the 表示 → 文字コード menu.
[[nodiscard]] std::string_view TextEncodingLabel(TextEncoding encoding) noexcept;

}  // namespace tamsel::app
