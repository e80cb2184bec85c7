// Fetches one answer through the transcription client's bounds (boundReply, readJsonAnswer), with a main
// thread that is busy for a while, and prints how it ended and the process's peak memory, for a test that
// measures it in a process of its own:
//   answer_memory_probe URL
// prints "failure: TEXT", "start_kib N" (resident memory before the request) and "peak_kib N" (VmHWM).
#include "export/json_answer.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QUrl>

#include <chrono>
#include <cstdio>

namespace {

// A "Name:   1234 kB" line of /proc/self/status, in KiB; -1 when missing.
long long statusKib(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_memory_probe URL\n");
        return 2;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QString::fromLocal8Bit(argv[1])));
    const long long startKib = statusKib("VmRSS");
    QNetworkReply* reply = manager.get(request);
    OVBasePackage::boundReply(*reply, OVBasePackage::kMaxAnswerBytes, std::chrono::seconds(60));
    // The main thread of an app is busy with other work now and then (a long list, a file), while Qt's
    // network thread reads on: here for 1.5 s once the answer has begun.
    QObject::connect(
        reply, &QNetworkReply::metaDataChanged, &app, [] { QThread::msleep(1500); },
        Qt::SingleShotConnection);
    QObject::connect(reply, &QNetworkReply::finished, &app, [reply] {
        const OVBasePackage::JsonAnswer answer = OVBasePackage::readJsonAnswer(*reply);
        std::printf("failure: %s\n", qPrintable(answer.failure));
        reply->deleteLater();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    std::printf("start_kib %lld\npeak_kib %lld\n", startKib, statusKib("VmHWM"));
    return 0;
}
