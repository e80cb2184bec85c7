// The clipboard reader: reads one type of the desktop clipboard for the app, in a process of its own, so that
// a program that holds the clipboard and never hands it over costs the app's window nothing (Qt waits for the
// owner on the thread that asks). Called by the app as
//   aurivander-paste-reader --wait-ms=N MAX_BYTES PRESENT,PRESENT=READ ...
// and answers on its standard output (see SystemPasteboard). It waits for the owner as long as the app
// waits for it (N ms), and says when the owner did not hand the clipboard over in that time.
#include "platform/ui/pasteboard.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return platform::ui::SystemPasteboard::runReader(QGuiApplication::arguments().mid(1), stdout);
}
