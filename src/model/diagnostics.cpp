/*
 * Maps each read fault to the Japanese text a front end shows the user.
 */
#include "model/diagnostics.h"

namespace tamsel {

std::string_view FaultText(ReadFault fault) noexcept
{
    switch (fault) {
    case ReadFault::HeaderChunk: return "ヘッダチャンクエラー";
    case ReadFault::TrackChunk: return "トラックチャンクエラー";
    case ReadFault::ReadFailed: return "ファイルの読み込みに失敗しました。";
    case ReadFault::DataCheck: return "データチェックエラー";
    case ReadFault::Format: return "フォーマットエラー";
    case ReadFault::FrameRate: return "SMPTEフレームレートエラー";
    case ReadFault::RiffChunk: return "RIFFチャンクエラー";
    case ReadFault::EmbeddedSoundFont: return "埋め込みサウンドフォントが壊れています。選択中のサウンドフォントで再生します。";
    case ReadFault::EmbeddedDls: return "埋め込みDLSには対応していません。選択中のサウンドフォントで再生します。";
    }
    // A value with no case of its own, such as one cast from an out-of-range number, gets the
    // read-failure text.
    return "ファイルの読み込みに失敗しました。";
}

}  // namespace tamsel
