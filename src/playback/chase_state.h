#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace tamsel {

// Which parts of a channel's state a song touches anywhere: a seek back to
// before the song sets one of them puts it back to its power-on value.
struct ChannelUse {
    std::bitset<128> controllers;
    bool bend = false;
    bool pressure = false;
    bool any = false;  // any channel message at all
};
using SongChannelUse = std::array<ChannelUse, 16>;

// The state of the sixteen channels that the messages so far have set up,
// replayed as messages when playback starts anywhere but at the beginning.
class ChaseState {
public:
    // Takes one channel message in. System-exclusive messages are the
    // caller's to keep; a GM, GS or XG reset among them goes to Reset.
    void Apply(std::span<const std::uint8_t> message);
    // What a device holds after a GM, GS or XG reset: nothing of the song's.
    void Reset() { *this = ChaseState(); }

    // The messages that bring a device to this state, channel by channel:
    // bank and program, controllers, RPN and NRPN values with the selection
    // last left, pitch bend and channel pressure. What `use` says the song
    // touches later but that is not set yet goes back to its power-on value.
    void AppendMessages(const SongChannelUse& use, std::vector<std::vector<std::uint8_t>>& out) const;

    // The messages that put every channel the song uses back to what a device
    // holds after power-on: program 0 of bank 0, controllers at their power-on
    // values, pitch bend centred, a pitch-bend range of two semitones and no
    // parameter selected.
    static void AppendPowerOnMessages(const SongChannelUse& use, std::vector<std::vector<std::uint8_t>>& out);

    // True for the system-exclusive messages that reset a whole device.
    static bool IsReset(std::span<const std::uint8_t> sysex);

private:
    struct Parameter {
        bool nrpn;
        std::uint8_t msb;
        std::uint8_t lsb;
        std::int8_t dataMsb;
        std::int8_t dataLsb;
    };
    struct Channel {
        Channel() { controllers.fill(-1); }
        std::array<std::int8_t, 128> controllers;  // -1: not set
        std::int16_t program = -1;
        std::int8_t programBankMsb = -1;  // the bank when the program was chosen
        std::int8_t programBankLsb = -1;
        std::int16_t bend = -1;
        std::int16_t pressure = -1;
        std::vector<Parameter> parameters;  // in the order first set
    };

    static void ApplyController(Channel& channel, std::uint8_t number, std::uint8_t value);
    static void AppendChannel(const Channel& channel, const ChannelUse& use, std::uint8_t index,
                              std::vector<std::vector<std::uint8_t>>& out);

    std::array<Channel, 16> m_Channels;
};

}  // namespace tamsel
