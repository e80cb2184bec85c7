#include "app/application.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (const auto problem = Aurivander::Application::displayProblem()) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 1;
    }
    Aurivander::Application::catchDisplayFailure();
    QApplication qt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Aurivander"));
    QApplication::setDesktopFileName(QStringLiteral("aurivander"));
    Aurivander::Application app;
    app.start();
    return QApplication::exec();
}
