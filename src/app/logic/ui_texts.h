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
inline constexpr std::string_view kListTooLargeText = "プレイリストの曲が多すぎるため読み込めません。";
inline constexpr std::string_view kListFileTooLargeText = "プレイリストのファイルが大きすぎるため読み込めません。";
// Followed by the lines skipped, one a line: "list.m3u 3 行目: フォルダです。"
inline constexpr std::string_view kListLinesSkippedText = "プレイリストの中の、曲ではない行を飛ばしました。";
inline constexpr std::string_view kLineNumberText = " 行目: ";
// After the first few: "ほか 12 行".
inline constexpr std::string_view kMoreLinesText = "ほか ";
inline constexpr std::string_view kMoreLinesUnitText = " 行";
// Why a list's line is no song.
inline constexpr std::string_view kLineNamesListText = "プレイリスト自身です。";
inline constexpr std::string_view kLineNamesFolderText = "フォルダです。";
inline constexpr std::string_view kLineNamesDeviceText = "通常のファイルではありません（FIFO やデバイス）。";
inline constexpr std::string_view kLineNotLocalText = "このコンピュータのファイルではありません。";
inline constexpr std::string_view kLineHoldsNulText = "NUL 文字が含まれています。";
// A file:// URL of another machine, given to open; followed by the URL.
inline constexpr std::string_view kOtherMachinesFileText = "ほかのコンピュータのファイルは開けません。";

// The playback engine's messages. The activation message is two lines by design.
inline constexpr std::string_view kPortActivationFailedText =
    "音源の初期化に失敗しました。\n他のプログラムで使用していないか確認してください。";
inline constexpr std::string_view kPlayFileCreateFailedText = "一時ファイルの作成に失敗しました。";
inline constexpr std::string_view kPlayFileLoadFailedText = "一時ファイルのロードに失敗しました。";
inline constexpr std::string_view kNoPortText = "使用できる音源が見つかりませんでした。";
inline constexpr std::string_view kMessageTooLongText =
    "この音源に送れない長さのシステムエクスクルーシブメッセージがあります。\nそのメッセージを省いて再生します。";
inline constexpr std::string_view kCannotPlayText = "音源が使用できないため再生できません。";
inline constexpr std::string_view kMessagesLostText =
    "音源が受け取りきれなかったため、一部のメッセージを省いて再生しました。";

// Faults met while reading a Standard MIDI File.
inline constexpr std::string_view kHeaderChunkText = "ヘッダチャンクエラー";
inline constexpr std::string_view kTrackChunkText = "トラックチャンクエラー";
inline constexpr std::string_view kReadFailedText = "ファイルの読み込みに失敗しました。";
inline constexpr std::string_view kDataCheckText = "データチェックエラー";
inline constexpr std::string_view kFormatText = "フォーマットエラー";
inline constexpr std::string_view kFrameRateText = "SMPTEフレームレートエラー";
inline constexpr std::string_view kRiffChunkText = "RIFFチャンクエラー";
inline constexpr std::string_view kEmbeddedSoundFontText = "埋め込みサウンドフォントが壊れています。選択中のサウンドフォントで再生します。";
inline constexpr std::string_view kRiffLengthText = "RIFFチャンクの長さがファイルの終わりを越えています。読み込める部分から曲を読み込みます。";
inline constexpr std::string_view kEmbeddedDlsText = "埋め込みDLSには対応していません。選択中のサウンドフォントで再生します。";

// Loop marks of a song that give no loop; it repeats whole instead.
inline constexpr std::string_view kLoopEndNotAfterStartText =
    "ループの終わり (loopEnd) がループの始まり (loopStart) より後にありません。曲のループ位置を使わずに再生します。";
inline constexpr std::string_view kLoopAtTheEndText =
    "ループの始まり (コントロールチェンジ111) が曲の最後にあります。曲のループ位置を使わずに再生します。";
inline constexpr std::string_view kLoopHoldsNoNoteText = "ループの中で始まる音符がありません。曲のループ位置を使わずに再生します。";

// A SoundFont a song brings: the 設定 menu's item, the title bar's words for it, and what goes wrong.
inline constexpr std::string_view kSongsOwnSoundFontItemText = "曲と同名のサウンドフォントを使う(&M)";
inline constexpr std::string_view kEmbeddedSoundFontNameText = "曲に埋め込まれたサウンドフォント";
inline constexpr std::string_view kSongsOwnSoundFontFailedText = "曲のサウンドフォントを読み込めません。選択中のサウンドフォントで再生します。";
inline constexpr std::string_view kSongsOwnSoundFontFailedExportText = "曲のサウンドフォントを読み込めません。選択中のサウンドフォントで書き出します。";

// The built-in synthesizer in the port list.
inline constexpr char16_t kBuiltInSynthText[] = u"内蔵ソフトウェア音源 (FluidSynth)";

}  // namespace tamsel::app
