#include <QApplication>
#include <gmock/gmock.h>

#include "offscreen_messages.h"

// Real widgets on the offscreen platform: no display is needed.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    tamsel::app::test::QuietOffscreenMessages();
    QApplication application(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
