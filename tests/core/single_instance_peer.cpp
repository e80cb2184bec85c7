// A running copy for the single-instance tests, in a process of its own (one that a test can stop):
//   single_instance_peer NAME FILE [BUSY_MS]
// listens under the socket name NAME and appends each message it receives to FILE as a line, after a first
// line "ready" once it listens. With BUSY_MS, its main thread spends that long on each message, as a slow
// handler of links would. A message "hold:PATH" holds its main thread until a file PATH exists (a main thread
// stuck for as long as a test likes).
#include "platform/core/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const unsigned long busyMs = argc > 3 ? QByteArray(argv[3]).toULong() : 0;
    QFile out(QFile::decodeName(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;
    const auto line = [&out](const QByteArray& text) {
        out.write(text + '\n');
        out.flush();
    };
    platform::SingleInstance instance(QFile::decodeName(argv[1]));
    QObject::connect(&instance, &platform::SingleInstance::received, &app, [&](const QString& message) {
        QThread::msleep(busyMs);
        if (message.startsWith(QLatin1String("hold:")))
            while (!QFile::exists(message.mid(5)))
                QThread::msleep(10);
        line(message.toUtf8());
    });
    if (instance.start({}) != platform::SingleInstance::Role::Primary) {
        line("not the running copy");
        return 3;
    }
    line("ready");
    return QCoreApplication::exec();
}
