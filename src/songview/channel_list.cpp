#include "songview/channel_list.h"

#include "songview/program_names.h"

namespace tamsel::songview {

namespace {

// The lines of a Pellomar song on each channel: 1-9 on channels 0-8, 16-18
// sharing the drum channel, 10-15 on channels 10-15.
std::vector<int> LinesOn(int channel)
{
    if (channel >= 0 && channel <= 8) return {channel + 1};
    if (channel == kDrumChannel) return {16, 17, 18};
    if (channel >= 10 && channel <= 15) return {channel};
    return {};
}

}  // namespace

std::string PellomarLines(int channel)
{
    std::string text;
    for (const int line : LinesOn(channel)) text += (text.empty() ? "ライン " : "・") + std::to_string(line);
    return text;
}

std::vector<ChannelRow> ChannelRows(const NoteIndex& index, bool pellomar)
{
    std::vector<ChannelRow> rows;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelSummary& summary = index.Summary(channel);
        const bool listed = pellomar ? !LinesOn(channel).empty() : summary.used;
        if (!listed) continue;
        ChannelRow row{channel, std::to_string(channel + 1) + "ch", {}, summary.noteCount};
        if (pellomar) row.name += " " + PellomarLines(channel);
        row.instrument = channel == kDrumChannel ? "ドラム" : std::string(ProgramName(summary.program));
        if (summary.bankMsb != 0 || summary.bankLsb != 0) {
            row.instrument += " (バンク " + std::to_string(summary.bankMsb);
            if (summary.bankLsb != 0) row.instrument += ":" + std::to_string(summary.bankLsb);
            row.instrument += ")";
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::u16string SongViewTitle(std::u16string_view title, std::u16string_view builder, bool pellomar)
{
    std::u16string text;
    if (!title.empty()) text = title;
    if (pellomar && !builder.empty()) text += (text.empty() ? u"" : u" / ") + std::u16string(builder);
    if (!text.empty()) text += u" - ";
    return text + u"ソングビュー";
}

}  // namespace tamsel::songview
