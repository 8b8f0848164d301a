/*
 * Maps each text encoding to its label in the encoding menu; the Chinese, Korean and Cyrillic
 * entries carry a note in Japanese naming their language or script.
 */
#include "app/logic/text_encoding_labels.h"

namespace tamsel::app {

std::string_view TextEncodingLabel(TextEncoding encoding) noexcept
{
    switch (encoding) {
    case TextEncoding::Automatic: return "自動";
    case TextEncoding::ShiftJis: return "Shift_JIS";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Latin1: return "Latin-1";
    case TextEncoding::EucJp: return "EUC-JP";
    case TextEncoding::Gbk: return "GBK (簡体字中国語)";
    case TextEncoding::Big5: return "Big5 (繁体字中国語)";
    case TextEncoding::EucKr: return "EUC-KR (韓国語)";
    case TextEncoding::Windows1251: return "Windows-1251 (キリル文字)";
    }
    // Any value outside the enumeration gets an empty label.
    return {};
}

}  // namespace tamsel::app
