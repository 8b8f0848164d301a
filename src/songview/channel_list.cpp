#include "songview/channel_list.h"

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

std::vector<ChannelRow> ChannelRows(const NoteIndex& index, bool pellomar)
{
    std::vector<ChannelRow> rows;
    for (int channel = 0; channel < kChannelCount; ++channel) {
        const ChannelSummary& summary = index.Summary(channel);
        const bool listed = pellomar ? !LinesOn(channel).empty() : summary.used;
        if (!listed) continue;
        rows.push_back({channel, pellomar ? LinesOn(channel) : std::vector<int>{}, summary.program, summary.bankMsb,
                        summary.bankLsb, summary.noteCount});
    }
    return rows;
}

}  // namespace tamsel::songview
