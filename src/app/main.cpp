#include "app/tamsel_app.h"
#include "app/logic/audio_commands.h"
#include "playback/system_synthesizer.h"

int main(int argc, char** argv)
{
    tamsel::app::CTamselApp application(argc, argv);
    return application.InitInstance([]() -> std::unique_ptr<tamsel::SynthesizerApi> {
        // The SoundFont is looked up at each activation: the window may change it.
        return tamsel::MakeSystemSynthesizer({.soundFontSource = tamsel::app::ChosenSoundFont});
    });
}
