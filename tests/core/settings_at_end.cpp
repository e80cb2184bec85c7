// A process that changes a setting and ends at once, as the app ends: its window closed ("close"), or a
// signal ("signal": it prints "set" once the change is made and waits for one). The file worker's disk stands still
// from before the change until the event loop has ended, so the change still waits for the disk when the
// process begins to end. Its argument is the mode; the settings go where XDG_CONFIG_HOME says.
#include "platform/core/disk_work.h"
#include "platform/core/process_end.h"
#include "platform/core/user_defaults.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <future>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QByteArray mode(argv[1]);
    const platform::ProcessEnd end;
    std::promise<void> thaw;
    platform::DiskWork::post([thawed = thaw.get_future().share()] { thawed.wait(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&thaw] { thaw.set_value(); });

    QWindow window;
    window.show();
    platform::UserDefaults::standard().setDouble(QStringLiteral("LastUsedLeftGain"), 3.5);
    if (mode == "close") {
        QTimer::singleShot(0, &window, &QWindow::close);
    } else {
        std::puts("set");
        std::fflush(stdout);
    }
    return QGuiApplication::exec();
}
