// The clipboard reader: reads one type of the desktop clipboard for the app, in a process of its own, so that
// a program that holds the clipboard and never hands it over costs the app's window nothing (Qt waits for the
// owner on the thread that asks). Called by the app as
//   aurivander-paste-reader MAX_BYTES PRESENT,PRESENT=READ ...
// and answers on its standard output (see SystemPasteboard).
#include "platform/ui/pasteboard.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return platform::ui::SystemPasteboard::runReader(QGuiApplication::arguments().mid(1), stdout);
}
