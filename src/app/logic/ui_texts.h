#pragma once

#include <string_view>

namespace tamsel::app {

// Texts the window shows the user (UTF-8), word for word.
inline constexpr std::string_view kApplicationName = "Tamsel";
inline constexpr std::string_view kOpenFailedText = "ファイルのオープンに失敗しました。";
inline constexpr std::string_view kExportingText = "音声ファイルに書き出しています...";
// After the export's progress text: the song's length, then the tail.
inline constexpr std::string_view kExportLengthText = "曲の長さ: ";
inline constexpr std::string_view kExportTailText = "（このあと余韻を最長 10 秒）";
// Then the sizes: "必要: 15.2 GB / 空き: 3.1 GB".
inline constexpr std::string_view kNoRoomForAudioText = "書き出し先の空き容量が足りません。";
inline constexpr std::string_view kNeededSpaceText = "必要: ";
inline constexpr std::string_view kFreeSpaceText = "空き: ";
inline constexpr std::string_view kSoundFontLoadFailedText = "サウンドフォントを読み込めませんでした。";
inline constexpr std::string_view kNoSoundFontText =
    "サウンドフォントがインストールされていません。\nfluid-soundfont-gm パッケージをインストールしてください。";
// The playback settings an export renders with, one a line: "速度: 1.25 倍".
inline constexpr std::string_view kHeardSpeedText = "速度: ";
inline constexpr std::string_view kHeardSpeedUnitText = " 倍";
inline constexpr std::string_view kHeardTransposeText = "移調: ";
inline constexpr std::string_view kHeardVolumeText = "音量: ";
inline constexpr std::string_view kHeardMutedText = "鳴らさないチャンネル: ";
inline constexpr std::string_view kHeardNoneText = "なし";
inline constexpr std::string_view kSongTooLargeText = "曲が大きすぎて読み込めません。";

}  // namespace tamsel::app
