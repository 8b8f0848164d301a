/*
 * Shapes each song message before it reaches the output. Note messages are transposed and counted
 * per channel and per song key, so that each note-off goes to the key its note-on actually sounded
 * at. Channel-volume messages are scaled by the master volume, and muted channels drop new
 * note-ons. ChangeTransport, Release, Silence and Forget work on that same tracked state: they end
 * open notes, resend scaled volumes, or clear everything for a new song.
 */
#include "playback/output_shaper.h"

#include "playback/message_transform.h"

namespace tamsel {

namespace {

constexpr std::uint8_t kVolumeController = 7;
// What a device's channel volume is before anyone sets it.
constexpr std::uint8_t kPowerOnVolume = 100;

}  // namespace

void OutputShaper::ChangeTransport(const TransportSettings& before, const TransportSettings& after, MidiOutput& output,
                                   PlaybackClock::time_point now)
{
    // Only channels muted by this change need note-offs, because Send strikes no new notes on a
    // channel that is already muted.
    const std::bitset<16> newlyMuted = after.muted & ~before.muted;
    for (std::uint8_t channel = 0; channel < 16; ++channel)
        if (newlyMuted.test(channel)) EndNotes(output, channel, now);
    if (after.volumePercent == before.volumePercent) return;
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        const std::int16_t volume = m_Volume[channel];
        // A channel the song has neither used nor given a volume keeps the device's own volume. A
        // used channel with no volume of its own gets the power-on 100, scaled: at 50 percent,
        // (100*50+50)/100 = 50.
        if (volume < 0 && !m_Used.test(channel)) continue;
        SendVolume(output, channel, volume >= 0 ? static_cast<std::uint8_t>(volume) : kPowerOnVolume, after.volumePercent, now);
    }
}

void OutputShaper::Send(const TransportSettings& settings, MidiOutput& output, std::span<const std::uint8_t> message,
                        PlaybackClock::time_point due)
{
    const std::uint8_t status = message[0];
    // System messages, stray data bytes and one-byte messages pass through unchanged.
    if (status < 0x80 || status >= 0xF0 || message.size() < 2) {
        output.Send(message, due);
        return;
    }
    const std::uint8_t channel = status & 0x0F;
    const std::uint8_t kind = status & 0xF0;
    m_Used.set(channel);
    const bool setsVolume = kind == 0xB0 && message[1] == kVolumeController;
    if (setsVolume && message.size() >= 3) {
        // The song's own value is kept unscaled, so that a later master-volume change rescales
        // from it: 127 at 80 percent goes out as (127*80+50)/100 = 102.
        m_Volume[channel] = message[2] & 0x7F;
        SendVolume(output, channel, message[2], settings.volumePercent, due);
        return;
    }
    if ((kind != 0x80 && kind != 0x90 && kind != 0xA0) || message.size() < 3) {
        output.Send(message, due);
        return;
    }
    const std::uint8_t key = message[1] & 0x7F;
    Struck& struck = m_Struck[channel][key];
    std::uint8_t shaped[3] = {status, key, message[2]};
    if (kind == 0xA0) {
        // Key pressure follows the note it presses on.
        if (struck.count == 0) return;
        shaped[1] = struck.key;
        output.Send(shaped, due);
        return;
    }
    // A note-on with velocity 0 is not handled here; it falls through to the note-off path at the
    // end.
    if (kind == 0x90 && message[2] > 0) {
        if (settings.muted.test(channel)) return;
        // A channel the song never set the volume of still plays under the
        // master volume: its power-on volume goes out scaled before its first note.
        if (m_Volume[channel] < 0 && !m_PowerOnVolumeSent.test(channel) && settings.volumePercent != 100) {
            SendVolume(output, channel, kPowerOnVolume, settings.volumePercent, due);
            m_PowerOnVolumeSent.set(channel);
        }
        const int semitones = CarriesTransposableKey(status) ? settings.transpose : 0;
        const auto moved = TransposedKey(key, semitones);
        // A key moved off the keyboard is not played and leaves the count as it was, so its
        // note-off is later dropped.
        if (!moved) return;
        // The same key struck again under another transposition ends the
        // earlier strikes first, so that none is left without its note-off.
        if (struck.count > 0 && struck.key != *moved) {
            const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | channel), struck.key, 0};
            for (; struck.count > 0; --struck.count) output.Send(off, due);
        }
        struck.key = *moved;
        // The count stops at 255 rather than wrapping to 0 and losing track of the open notes.
        if (struck.count < 255) ++struck.count;
        shaped[1] = *moved;
        output.Send(shaped, due);
        return;
    }
    // The message keeps its status byte, so a velocity-0 note-on stays a note-on; only its key
    // becomes the one that was sounded.
    if (struck.count == 0) return;
    --struck.count;
    shaped[1] = struck.key;
    output.Send(shaped, due);
}

void OutputShaper::EndNotes(MidiOutput& output, std::uint8_t channel, PlaybackClock::time_point now)
{
    for (Struck& struck : m_Struck[channel]) {
        // One note-off for each note-on still open: some devices stack them.
        const std::uint8_t off[] = {static_cast<std::uint8_t>(0x80 | channel), struck.key, 0};
        for (; struck.count > 0; --struck.count) output.Send(off, now);
    }
}

void OutputShaper::Release(MidiOutput& output, PlaybackClock::time_point now)
{
    for (std::uint8_t channel = 0; channel < 16; ++channel) EndNotes(output, channel, now);
}

void OutputShaper::Silence(MidiOutput& output, PlaybackClock::time_point now)
{
    Release(output, now);
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        if (!m_Used.test(channel)) continue;
        // Controller 123 is all-notes-off and controller 120 is all-sound-off.
        const std::uint8_t allNotesOff[] = {static_cast<std::uint8_t>(0xB0 | channel), 123, 0};
        const std::uint8_t allSoundOff[] = {static_cast<std::uint8_t>(0xB0 | channel), 120, 0};
        output.Send(allNotesOff, now);
        output.Send(allSoundOff, now);
    }
    // m_Volume is kept, so ChangeTransport still resends the volumes the song set, even after
    // m_Used is cleared.
    m_Used.reset();
}

void OutputShaper::Forget()
{
    m_Struck = {};
    m_Used.reset();
    m_PowerOnVolumeSent.reset();
    m_Volume.fill(-1);
}

void OutputShaper::SendVolume(MidiOutput& output, std::uint8_t channel, std::uint8_t value, int percent, PlaybackClock::time_point now)
{
    const std::uint8_t message[] = {static_cast<std::uint8_t>(0xB0 | channel), kVolumeController, ScaledVolume(value, percent)};
    output.Send(message, now);
}

}  // namespace tamsel
