#pragma once

#include <string_view>

namespace tamsel::app {

// Texts the window shows the user (UTF-8), word for word.
inline constexpr std::string_view kApplicationName = "Tamsel";
inline constexpr std::string_view kOpenFailedText = "ファイルのオープンに失敗しました。";
inline constexpr std::string_view kExportingText = "音声ファイルに書き出しています...";
inline constexpr std::string_view kSoundFontLoadFailedText = "サウンドフォントを読み込めませんでした。";
inline constexpr std::string_view kNoSoundFontText =
    "サウンドフォントがインストールされていません。\nfluid-soundfont-gm パッケージをインストールしてください。";

}  // namespace tamsel::app
