// Fetches one answer through the transcription client's bounded exchange, with a main thread that is busy
// for a while, and prints how it ended and the process's peak memory, for a test that measures it in a
// process of its own:
//   answer_memory_probe GET|POST URL [BUSY_MS]
// (a POST sends a small body) prints "failure: TEXT", "start_kib N" (resident memory before the request),
// "peak_kib N" (VmHWM) and "ended_ms N" (from the start of the exchange until its answer was delivered).
#include "export/http_exchange.h"
#include "tests/support/process_memory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: answer_memory_probe GET|POST URL [BUSY_MS]\n");
        return 2;
    }
    const unsigned long busyMs = argc == 4 ? QByteArray(argv[3]).toULong() : 1500;
    QTemporaryFile body;
    if (!body.open() || body.write(R"({"audio":"probe"})") < 0 || !body.flush())
        return 2;
    OVBasePackage::HttpRequest request;
    request.method = QByteArray(argv[1]);
    request.url = QUrl(QString::fromLocal8Bit(argv[2]));
    request.bodyFile = body.fileName();
    request.deadline = std::chrono::seconds(60);
    const long long startKib = testing_support::statusKib("VmRSS");
    QElapsedTimer clock;
    clock.start();
    long long endedMs = -1;
    auto exchange =
        std::make_unique<OVBasePackage::HttpExchange>(request, [&](const OVBasePackage::JsonAnswer& answer) {
            endedMs = clock.elapsed();
            std::printf("failure: %s\n", qPrintable(answer.failure));
            QCoreApplication::quit();
        });
    // The main thread of an app is busy with other work now and then (a long list, a file) while the answer
    // arrives.
    QThread::msleep(busyMs);
    QCoreApplication::exec();
    exchange.reset();
    std::printf("start_kib %lld\npeak_kib %lld\nended_ms %lld\n", startKib,
                testing_support::statusKib("VmHWM"), endedMs);
    return 0;
}
