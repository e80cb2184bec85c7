// Putting a large recording on the pasteboard in 5 MiB pieces: our mapped single read against the plain way
// (read the whole file, then copy each piece out of it), each in a child process of its own so that its peak
// memory can be read. Prints `ratio NAME peer/ours` for time and peak memory.
#include "menu/handoff_format.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using OVBasePackage::HandOffFormat;

struct Run
{
    double seconds;
    long peakKib;
};

// Runs work in a child process; returns its wall time and peak resident memory.
Run inChild(const std::function<qsizetype()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const qsizetype pieces = work();
        _exit(pieces > 0 ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "child failed\n");
        std::exit(1);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss};
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.m4a"));
    constexpr qint64 kSize = 200ll * 1024 * 1024 + 12345;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, 'a');
        for (qint64 written = 0; written < kSize; written += block.size())
            file.write(block.constData(), std::min<qint64>(block.size(), kSize - written));
    }

    Run ours{1e9, 0}, peer{1e9, 0};
    for (int round = 0; round < 3; ++round) {
        const Run o =
            inChild([&] { return HandOffFormat::chunksOfFile(path).value_or(QList<QByteArray>{}).size(); });
        const Run p = inChild([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return qsizetype(0);
            const QByteArray bytes = file.readAll();
            QList<QByteArray> pieces;
            for (qint64 offset = 0; offset <= bytes.size(); offset += HandOffFormat::kChunkBytes)
                pieces.append(bytes.mid(offset, HandOffFormat::kChunkBytes));
            return pieces.size();
        });
        ours = {std::min(ours.seconds, o.seconds), std::max(ours.peakKib, o.peakKib)};
        peer = {std::min(peer.seconds, p.seconds), std::max(peer.peakKib, p.peakKib)};
    }
    std::printf("handoff 200 MiB: ours %.3f s, %ld KiB peak; read-then-copy %.3f s, %ld KiB peak\n",
                ours.seconds, ours.peakKib, peer.seconds, peer.peakKib);
    std::printf("ratio handoff_time %.3f\n", peer.seconds / ours.seconds);
    std::printf("ratio handoff_peak_memory %.3f\n",
                static_cast<double>(peer.peakKib) / static_cast<double>(ours.peakKib));
    return 0;
}
