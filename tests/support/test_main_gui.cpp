/*
 * Widget test runner that defaults to Qt's offscreen platform, so tests render without a display
 * unless QT_QPA_PLATFORM chooses another.
 */
#include <QApplication>

#include "tests/support/test_run_result.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return aur::test::runAllTests();
}
