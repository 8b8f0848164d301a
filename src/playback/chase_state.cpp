/*
 * Follows a song's channel messages so that a device can be brought to the state the song reached
 * at any point. Apply records, per channel, the program with the bank controllers current when it
 * came, each controller value, the data of each RPN or NRPN, bend and pressure; negative values
 * stand for never set. AppendMessages turns that state back into messages. AppendPowerOnMessages
 * sends the channels a song uses to known starting values, and IsReset recognises a fixed set of
 * system exclusive reset messages.
 */
#include "playback/chase_state.h"

#include <algorithm>

namespace tamsel {

namespace {

constexpr std::uint8_t kBankMsb = 0;
constexpr std::uint8_t kBankLsb = 32;
constexpr std::uint8_t kDataMsb = 6;
constexpr std::uint8_t kDataLsb = 38;
constexpr std::uint8_t kNrpnLsb = 98;
constexpr std::uint8_t kNrpnMsb = 99;
constexpr std::uint8_t kRpnLsb = 100;
constexpr std::uint8_t kRpnMsb = 101;
constexpr std::uint8_t kResetAllControllers = 121;

// Controllers whose value is no plain setting: bank select goes with the
// program, data entry and the parameter selection with their parameters,
// increments would count twice, and the channel mode messages act at once.
constexpr bool IsPlainController(std::uint8_t number)
{
    // For example, 7 and 64 are plain; 0, 6, 99 and anything from 120 up are not.
    return number != kBankMsb && number != kBankLsb && number != kDataMsb && number != kDataLsb && number != 96 &&
           number != 97 && (number < kNrpnLsb || number > kRpnMsb) && number < 120;
}

// Power-on values of the controllers a device is known to start with.
constexpr std::int8_t PowerOnValue(std::uint8_t number)
{
    switch (number) {
    case 1: return 0;     // modulation
    case 7: return 100;   // volume
    case 10: return 64;   // pan
    case 11: return 127;  // expression
    case 64:
    case 65:
    case 66:
    case 67: return 0;  // sustain, portamento, sostenuto, soft
    case 91: return 40;  // reverb send
    case 93: return 0;   // chorus send
    default: return -1;
    }
}

// What a controller goes back to when a device's own power-on value is not
// known: the middle for those centred there, nothing for the rest.
constexpr std::uint8_t ResetValue(std::uint8_t number)
{
    // For example, 7 gives 100, 74 (no known value) gives 64, and 5 gives 0.
    if (PowerOnValue(number) >= 0) return static_cast<std::uint8_t>(PowerOnValue(number));
    return number == 8 || (number >= 70 && number <= 79) ? 64 : 0;
}

std::vector<std::uint8_t> Controller(std::uint8_t channel, std::uint8_t number, std::uint8_t value)
{
    return {static_cast<std::uint8_t>(0xB0 | channel), number, value};
}

}  // namespace

bool ChaseState::IsReset(std::span<const std::uint8_t> sysex)
{
    // Matches only at exactly the pattern's length.
    auto is = [&](std::initializer_list<int> pattern) {
        if (sysex.size() != pattern.size()) return false;
        std::size_t i = 0;
        for (int expected : pattern) {
            // -1 matches any device id.
            if (expected >= 0 && sysex[i] != expected) return false;
            ++i;
        }
        return true;
    };
    // Unlike the other patterns, this one also needs the third byte's high nibble to be 1, so 0x10
    // to 0x1F pass and 0x7F does not.
    const bool xg = sysex.size() == 9 && sysex[1] == 0x43 && (sysex[2] & 0xF0) == 0x10 &&
                    is({0xF0, 0x43, -1, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
    return is({0xF0, 0x7E, -1, 0x09, 0x01, 0xF7}) || is({0xF0, 0x7E, -1, 0x09, 0x02, 0xF7}) ||
           is({0xF0, 0x7E, -1, 0x09, 0x03, 0xF7}) || is({0xF0, 0x41, -1, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}) || xg;
}

void ChaseState::Apply(std::span<const std::uint8_t> message)
{
    if (message.empty()) return;
    const std::uint8_t status = message[0];
    // Data bytes without a status, and system messages, change no channel state.
    if (status < 0x80 || status >= 0xF0) return;
    Channel& channel = m_Channels[status & 0x0F];
    // Missing data bytes read as 0, and stray high bits are masked off.
    const std::uint8_t data1 = message.size() > 1 ? message[1] & 0x7F : 0;
    const std::uint8_t data2 = message.size() > 2 ? message[2] & 0x7F : 0;
    switch (status & 0xF0) {
    case 0xB0: ApplyController(channel, data1, data2); break;
    case 0xC0:
        channel.program = data1;
        // The bank current at the program is kept so AppendChannel can send it before the program
        // again.
        channel.programBankMsb = channel.controllers[kBankMsb];
        channel.programBankLsb = channel.controllers[kBankLsb];
        break;
    case 0xD0: channel.pressure = data1; break;
    // A 14-bit value with the low seven bits first: 00 40 gives 8192, the centre.
    case 0xE0: channel.bend = static_cast<std::int16_t>(data1 | (data2 << 7)); break;
    default: break;
    }
}

void ChaseState::ApplyController(Channel& channel, std::uint8_t number, std::uint8_t value)
{
    auto& c = channel.controllers;
    // Only modulation, expression, the four pedals, the parameter selection, bend and pressure go
    // back; volume, pan and the rest keep their values.
    if (number == kResetAllControllers) {
        c[1] = 0;
        c[11] = 127;
        for (std::uint8_t n = 64; n <= 67; ++n) c[n] = 0;
        // 127 in all four slots from 98 to 101 leaves both RPN and NRPN deselected.
        for (std::uint8_t n = kNrpnLsb; n <= kRpnMsb; ++n) c[n] = 127;
        channel.bend = 8192;
        channel.pressure = 0;
        return;
    }
    // Channel mode messages keep no state.
    if (number >= 120) return;
    if (number == kDataMsb || number == kDataLsb) {
        // Data entry sets the parameter selected last, RPN or NRPN.
        const bool nrpn = c[96] == 1;
        const std::int8_t msb = nrpn ? c[kNrpnMsb] : c[kRpnMsb];
        const std::int8_t lsb = nrpn ? c[kNrpnLsb] : c[kRpnLsb];
        // Data with no selection, or with the null selection 127/127, is dropped.
        if (msb < 0 || lsb < 0 || (msb == 127 && lsb == 127)) return;
        auto found = std::find_if(channel.parameters.begin(), channel.parameters.end(),
                                  [&](const Parameter& p) { return p.nrpn == nrpn && p.msb == msb && p.lsb == lsb; });
        if (found == channel.parameters.end()) {
            // Parameters are kept in the order they were first written, with data bytes unset
            // until they arrive.
            channel.parameters.push_back({nrpn, static_cast<std::uint8_t>(msb), static_cast<std::uint8_t>(lsb), -1, -1});
            found = channel.parameters.end() - 1;
        }
        (number == kDataMsb ? found->dataMsb : found->dataLsb) = static_cast<std::int8_t>(value);
        return;
    }
    // Increment and decrement change nothing recorded.
    if (number == 96 || number == 97) return;
    c[number] = static_cast<std::int8_t>(value);
    // Slot 96 (increment, never kept as a value) remembers which kind of
    // parameter was selected last: 1 for NRPN, 0 for RPN.
    if (number == kNrpnMsb || number == kNrpnLsb) c[96] = 1;
    if (number == kRpnMsb || number == kRpnLsb) c[96] = 0;
}

void ChaseState::AppendPowerOnMessages(const SongChannelUse& use, std::vector<std::vector<std::uint8_t>>& out)
{
    // Only channels the song uses get messages.
    for (std::uint8_t index = 0; index < 16; ++index) {
        if (!use[index].any) continue;
        // Reset All Controllers covers what a device counts among them; the
        // values that follow are set one by one, as not every device resets them.
        out.push_back(Controller(index, kResetAllControllers, 0));
        out.push_back(Controller(index, kBankMsb, 0));
        out.push_back(Controller(index, kBankLsb, 0));
        out.push_back({static_cast<std::uint8_t>(0xC0 | index), 0});
        // A controller the song touches but with no known power-on value goes to ResetValue; for
        // example, 74 goes to 64.
        for (std::uint8_t number = 0; number < 120; ++number) {
            if (IsPlainController(number) && (PowerOnValue(number) >= 0 || use[index].controllers.test(number)))
                out.push_back(Controller(index, number, ResetValue(number)));
        }
        // RPN 0/0, the pitch bend range, is set to 2 semitones, then the selection is nulled so
        // later data entry changes nothing.
        out.push_back(Controller(index, kRpnMsb, 0));
        out.push_back(Controller(index, kRpnLsb, 0));
        out.push_back(Controller(index, kDataMsb, 2));
        out.push_back(Controller(index, kDataLsb, 0));
        out.push_back(Controller(index, kRpnMsb, 127));
        out.push_back(Controller(index, kRpnLsb, 127));
        // Bend centre: low byte 0, high byte 64, that is 8192.
        out.push_back({static_cast<std::uint8_t>(0xE0 | index), 0, 64});
        if (use[index].pressure) out.push_back({static_cast<std::uint8_t>(0xD0 | index), 0});
    }
}

void ChaseState::AppendMessages(const SongChannelUse& use, std::vector<std::vector<std::uint8_t>>& out) const
{
    for (std::uint8_t channel = 0; channel < 16; ++channel) AppendChannel(m_Channels[channel], use[channel], channel, out);
}

void ChaseState::AppendChannel(const Channel& channel, const ChannelUse& use, std::uint8_t index,
                               std::vector<std::vector<std::uint8_t>>& out)
{
    const auto& c = channel.controllers;
    // A program is sent after the bank that was current when it arrived.
    if (channel.program >= 0) {
        if (channel.programBankMsb >= 0) out.push_back(Controller(index, kBankMsb, static_cast<std::uint8_t>(channel.programBankMsb)));
        if (channel.programBankLsb >= 0) out.push_back(Controller(index, kBankLsb, static_cast<std::uint8_t>(channel.programBankLsb)));
        out.push_back({static_cast<std::uint8_t>(0xC0 | index), static_cast<std::uint8_t>(channel.program)});
    }
    // A bank chosen after the program waits for the next program change.
    for (std::uint8_t bank : {kBankMsb, kBankLsb}) {
        const std::int8_t atProgram = bank == kBankMsb ? channel.programBankMsb : channel.programBankLsb;
        // For example, program 5 set under bank MSB 1, then MSB 2: bank 1 and program 5 go first,
        // then MSB 2 alone.
        if (c[bank] >= 0 && (channel.program < 0 || c[bank] != atProgram))
            out.push_back(Controller(index, bank, static_cast<std::uint8_t>(c[bank])));
    }
    for (std::uint8_t number = 0; number < 128; ++number) {
        if (!IsPlainController(number)) continue;
        std::int8_t value = c[number];
        // A controller the song uses but whose value is still negative gets its power-on value;
        // one without a known value stays unsent.
        if (value < 0 && use.controllers.test(number)) value = PowerOnValue(number);
        if (value >= 0) out.push_back(Controller(index, number, static_cast<std::uint8_t>(value)));
    }
    // Each parameter selects itself before its data, overwriting the selection; the song's own
    // selection goes back after the loop.
    for (const Parameter& p : channel.parameters) {
        out.push_back(Controller(index, p.nrpn ? kNrpnMsb : kRpnMsb, p.msb));
        out.push_back(Controller(index, p.nrpn ? kNrpnLsb : kRpnLsb, p.lsb));
        if (p.dataMsb >= 0) out.push_back(Controller(index, kDataMsb, static_cast<std::uint8_t>(p.dataMsb)));
        if (p.dataLsb >= 0) out.push_back(Controller(index, kDataLsb, static_cast<std::uint8_t>(p.dataLsb)));
    }
    // The selection the song left, so that later data entry lands where it meant.
    const bool nrpn = c[96] == 1;
    const std::uint8_t selectMsb = nrpn ? kNrpnMsb : kRpnMsb;
    const std::uint8_t selectLsb = nrpn ? kNrpnLsb : kRpnLsb;
    if (c[selectMsb] >= 0) out.push_back(Controller(index, selectMsb, static_cast<std::uint8_t>(c[selectMsb])));
    if (c[selectLsb] >= 0) out.push_back(Controller(index, selectLsb, static_cast<std::uint8_t>(c[selectLsb])));
    // Bend that was never set but is used by the song is sent centred; if it is unused and unset,
    // nothing is sent.
    const std::int16_t bend = channel.bend >= 0 ? channel.bend : (use.bend ? 8192 : -1);
    if (bend >= 0)
        out.push_back({static_cast<std::uint8_t>(0xE0 | index), static_cast<std::uint8_t>(bend & 0x7F), static_cast<std::uint8_t>(bend >> 7)});
    // Likewise, pressure goes to 0 only where the song uses it.
    const std::int16_t pressure = channel.pressure >= 0 ? channel.pressure : (use.pressure ? 0 : -1);
    if (pressure >= 0) out.push_back({static_cast<std::uint8_t>(0xD0 | index), static_cast<std::uint8_t>(pressure)});
}

}  // namespace tamsel
