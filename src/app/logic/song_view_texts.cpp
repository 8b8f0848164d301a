/*
 * Builds the song view's display strings: a channel row's label from its zero-based channel number
 * and its lines, an instrument label from the drum flag or the program's name plus any nonzero
 * bank, and the window title.
 */
#include "app/logic/song_view_texts.h"

#include "app/logic/program_names.h"

namespace tamsel::app {

std::string ChannelName(const songview::ChannelRow& row)
{
    // The channel is counted from zero, so channel 9 shows as "10ch".
    std::string text = std::to_string(row.channel + 1) + "ch";
    // The first line follows " ライン " and each later one follows "・", so lines {16, 17} on channel
    // 9 give "10ch ライン 16・17".
    for (std::size_t i = 0; i < row.lines.size(); ++i) text += (i == 0 ? " ライン " : "・") + std::to_string(row.lines[i]);
    return text;
}

std::string InstrumentName(const songview::ChannelRow& row)
{
    std::string text = row.Drums() ? "ドラム" : std::string(ProgramName(row.program));
    // The bank shows when either byte is nonzero, and the LSB only when it is nonzero: MSB 2 and
    // LSB 0 give " (バンク 2)", while MSB 0 and LSB 3 give " (バンク 0:3)".
    if (row.bankMsb != 0 || row.bankLsb != 0) {
        text += " (バンク " + std::to_string(row.bankMsb);
        if (row.bankLsb != 0) text += ":" + std::to_string(row.bankLsb);
        text += ")";
    }
    return text;
}

std::u16string SongViewTitle(std::u16string_view title, std::u16string_view builder, bool pellomar)
{
    std::u16string text;
    if (!title.empty()) text = title;
    // The builder is added only for a Pellomar song, and " / " appears only when a title came
    // before it.
    if (pellomar && !builder.empty()) text += (text.empty() ? u"" : u" / ") + std::u16string(builder);
    // With neither a title nor a builder, the title is just "ソングビュー".
    if (!text.empty()) text += u" - ";
    return text + u"ソングビュー";
}

}  // namespace tamsel::app
