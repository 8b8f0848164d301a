#include "playback/rtmidi_ports.h"

#include <rtmidi/RtMidi.h>

#include <filesystem>

#include "text/unicode.h"

namespace tamsel {

namespace {

constexpr const char* kClientName = "Tamsel";

// Warnings go nowhere: the engine reports what matters through its results.
void IgnoreError(RtMidiError::Type, const std::string&, void*) {}

// Without the sequencer device RtMidi would complain on the terminal before
// throwing; the missing device says the same quietly.
bool AlsaSequencerPresent()
{
    std::error_code error;
    return std::filesystem::exists("/dev/snd/seq", error);
}

std::unique_ptr<RtMidiOut> OpenClient()
{
    if (!AlsaSequencerPresent()) return nullptr;
    try {
        auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, kClientName);
        out->setErrorCallback(&IgnoreError, nullptr);
        return out;
    } catch (const RtMidiError&) {
        return nullptr;
    }
}

class RtMidiOutput final : public MidiOutput {
public:
    explicit RtMidiOutput(std::string portName) : m_PortName(std::move(portName)) {}

    bool Activate() override
    {
        if (m_Out && m_Out->isPortOpen()) return true;
        m_Out = OpenClient();
        if (!m_Out) return false;
        try {
            // Ports come and go: the name, not the number, says which one.
            const unsigned count = m_Out->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                if (m_Out->getPortName(i) != m_PortName) continue;
                m_Out->openPort(i, "output");
                return m_Out->isPortOpen();
            }
        } catch (const RtMidiError&) {
        }
        return false;
    }

    void Send(std::span<const std::uint8_t> message, PlaybackClock::time_point) override
    {
        if (!m_Out || !m_Out->isPortOpen()) return;
        try {
            m_Out->sendMessage(message.data(), message.size());
        } catch (const RtMidiError&) {
            // A port that went away takes no more messages; playing goes on.
        }
    }

private:
    std::string m_PortName;
    std::unique_ptr<RtMidiOut> m_Out;
};

}  // namespace

bool RtMidiPortProvider::AlsaCompiled()
{
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    for (RtMidi::Api api : compiled)
        if (api == RtMidi::LINUX_ALSA) return true;
    return false;
}

std::vector<PortCaps> RtMidiPortProvider::Enumerate()
{
    std::vector<PortCaps> ports;
    std::unique_ptr<RtMidiOut> out = OpenClient();
    if (!out) return ports;
    try {
        const unsigned count = out->getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = out->getPortName(i);
            if (name.empty()) continue;
            ports.push_back({Utf8ToUtf16(name + " (ALSA)"), std::move(name)});
        }
    } catch (const RtMidiError&) {
    }
    return ports;
}

std::unique_ptr<MidiOutput> RtMidiPortProvider::Create(const PortCaps& caps)
{
    return std::make_unique<RtMidiOutput>(caps.id);
}

}  // namespace tamsel
