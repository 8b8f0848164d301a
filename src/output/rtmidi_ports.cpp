/*
 * Lists and opens MIDI output ports of the ALSA sequencer through RtMidi's C interface.
 * RtMidiClient wraps one RtMidi output device and sets the device's ok flag before each call, so a
 * cleared flag afterwards marks that call as failed. Enumerate opens a short-lived client and
 * lists each named port with " (ALSA)" added for display, keeping the bare name as its id. Create
 * gives an RtMidiOutput that holds that name and only opens a client and finds the port when
 * Activate is called.
 */
#include "output/rtmidi_ports.h"

#include <climits>
#include <filesystem>

#include "output/rtmidi_library.h"
#include "text/unicode.h"

namespace tamsel {

namespace {

constexpr const char* kClientName = "Tamsel";

// Without the sequencer device RtMidi would complain on the terminal before
// failing; the missing device says the same quietly, and RtMidi stays unloaded.
bool AlsaSequencerPresent()
{
    std::error_code error;
    return std::filesystem::exists("/dev/snd/seq", error);
}

// An RtMidi output client of the ALSA sequencer. The C interface catches
// RtMidi's exceptions and clears `ok` instead, which it never sets again.
class RtMidiClient {
public:
    static std::unique_ptr<RtMidiClient> Open()
    {
        if (!AlsaSequencerPresent() || !RtMidiPortProvider::AlsaCompiled()) return nullptr;
        // AlsaCompiled returns true only when TryRtMidi returned a library, so this pointer is not
        // null.
        const RtMidiLibrary& rtmidi = *TryRtMidi();
        auto client = std::make_unique<RtMidiClient>(rtmidi, rtmidi.rtmidi_out_create(RTMIDI_API_LINUX_ALSA, kClientName));
        // A device that was created with its flag cleared is freed by the client's destructor on
        // return.
        if (!client->m_Device || !client->m_Device->ok) return nullptr;
        return client;
    }
    RtMidiClient(const RtMidiLibrary& rtmidi, RtMidiOutPtr device) : m_RtMidi(rtmidi), m_Device(device) {}
    RtMidiClient(const RtMidiClient&) = delete;
    RtMidiClient& operator=(const RtMidiClient&) = delete;
    ~RtMidiClient()
    {
        if (m_Device) m_RtMidi.rtmidi_out_free(m_Device);
    }

    [[nodiscard]] unsigned PortCount()
    {
        // A failed count reads as no ports.
        m_Device->ok = true;
        const unsigned count = m_RtMidi.rtmidi_get_port_count(m_Device);
        return m_Device->ok ? count : 0;
    }

    // Empty when the port has gone.
    [[nodiscard]] std::string PortName(unsigned index)
    {
        m_Device->ok = true;
        int length = 0;
        // The first call only measures the name. Its length counts the terminator, so 1 or less
        // means there is no name.
        if (m_RtMidi.rtmidi_get_port_name(m_Device, index, nullptr, &length) < 0 || !m_Device->ok || length <= 1) return {};
        std::string name(static_cast<std::size_t>(length), '\0');
        if (m_RtMidi.rtmidi_get_port_name(m_Device, index, name.data(), &length) < 0 || !m_Device->ok) return {};
        // The name is cut at its first NUL, which drops the terminator and anything after it.
        name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
        return name;
    }

    bool OpenPort(unsigned index)
    {
        m_Device->ok = true;
        m_RtMidi.rtmidi_open_port(m_Device, index, "output");
        // A failed open leaves m_Open false, so the next Activate replaces this client and tries
        // again.
        m_Open = m_Device->ok;
        return m_Open;
    }

    [[nodiscard]] bool PortOpen() const { return m_Open; }

    void Send(std::span<const std::uint8_t> message)
    {
        // A port that went away takes no more messages; playing goes on.
        if (message.size() <= static_cast<std::size_t>(INT_MAX))
            m_RtMidi.rtmidi_out_send_message(m_Device, message.data(), static_cast<int>(message.size()));
    }

private:
    const RtMidiLibrary& m_RtMidi;
    RtMidiOutPtr m_Device;
    bool m_Open = false;
};

class RtMidiOutput final : public MidiOutput {
public:
    explicit RtMidiOutput(std::string portName) : m_PortName(std::move(portName)) {}

    bool Activate() override
    {
        // A client whose port is open is kept, and any other client is replaced.
        if (m_Client && m_Client->PortOpen()) return true;
        m_Client = RtMidiClient::Open();
        if (!m_Client) return false;
        // Ports come and go: the name, not the number, says which one.
        const unsigned count = m_Client->PortCount();
        for (unsigned i = 0; i < count; ++i)
            if (m_Client->PortName(i) == m_PortName) return m_Client->OpenPort(i);
        return false;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point) override
    {
        // Messages sent before a successful Activate are dropped.
        if (m_Client && m_Client->PortOpen()) m_Client->Send(message);
    }

private:
    std::string m_PortName;
    std::unique_ptr<RtMidiClient> m_Client;
};

}  // namespace

bool RtMidiPortProvider::AlsaCompiled()
{
    const RtMidiLibrary* rtmidi = TryRtMidi();
    if (!rtmidi) return false;
    RtMidiApi compiled[RTMIDI_API_NUM];
    const int count = rtmidi->rtmidi_get_compiled_api(compiled, RTMIDI_API_NUM);
    // The count is also bounded by the array, in case the library reports more.
    for (int i = 0; i < count && i < RTMIDI_API_NUM; ++i)
        if (compiled[i] == RTMIDI_API_LINUX_ALSA) return true;
    return false;
}

std::vector<PortCaps> RtMidiPortProvider::Enumerate()
{
    std::vector<PortCaps> ports;
    std::unique_ptr<RtMidiClient> client = RtMidiClient::Open();
    if (!client) return ports;
    const unsigned count = client->PortCount();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = client->PortName(i);
        // Ports that vanished during the listing are skipped.
        if (name.empty()) continue;
        // Only the display name carries " (ALSA)". The id is the bare name that Activate compares
        // against.
        ports.push_back({Utf8ToUtf16(name + " (ALSA)"), std::move(name)});
    }
    return ports;
}

std::unique_ptr<MidiOutput> RtMidiPortProvider::Create(const PortCaps& caps)
{
    return std::make_unique<RtMidiOutput>(caps.id);
}

}  // namespace tamsel
