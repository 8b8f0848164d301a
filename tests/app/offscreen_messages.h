#pragma once

#include <cstdio>

#include <QtGlobal>
#include <QString>

namespace tamsel::app::test {

// Silences what the offscreen platform says it cannot do (resize to fit,
// raise, grab the keyboard): nothing a test acts on. Anything else is passed on.
inline void QuietOffscreenMessages()
{
    static QtMessageHandler standard = nullptr;
    standard = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.contains(QLatin1String("propagateSizeHints"))) return;
        if (message.contains(QLatin1String("does not support raise()"))) return;
        if (message.contains(QLatin1String("grabbing the keyboard"))) return;
        if (standard != nullptr) {
            standard(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
    });
}

}  // namespace tamsel::app::test
