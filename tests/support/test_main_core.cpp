/*
 * Console test runner: a Qt core application exists before GoogleTest runs every test.
 */
#include <QCoreApplication>

#include "tests/support/test_run_result.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return aur::test::runAllTests();
}
