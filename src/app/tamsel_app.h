#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QTranslator>

#include "output/builtin_synth.h"

namespace tamsel {
class SynthesizerApi;
}

namespace tamsel::app {

// The program: prepares Qt, shows the main window until it closes, and
// opens the song named on the command line.
class CTamselApp {
public:
    CTamselApp(int& argc, char** argv);

    // Reads the command line and the user's settings, then runs the main
    // window modally over the synthesizer that `makeSynthesizer` makes with
    // the built-in synthesizer's options; the program's exit status.
    using SynthesizerMaker = std::function<std::unique_ptr<SynthesizerApi>(BuiltInSynthOptions builtIn)>;
    int InitInstance(const SynthesizerMaker& makeSynthesizer);

private:
    void CloseOnTerminationSignals();

    int& m_Argc;
    char** m_Argv;
    QApplication m_Application;
    QTranslator m_QtTranslation;
    bool m_TerminationRequested = false;
};

}  // namespace tamsel::app
