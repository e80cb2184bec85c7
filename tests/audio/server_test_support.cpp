#include "server_test_support.h"

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"

#include <QFile>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>

namespace audio_test {

namespace {

const char* const kClientVariables[] = {"PULSE_SERVER", "PULSE_RUNTIME_PATH", "PULSE_STATE_PATH",
                                        "PULSE_CLIENTCONFIG", "JACK_DEFAULT_SERVER"};

} // namespace

bool installed(const char* program)
{
    return !QStandardPaths::findExecutable(QString::fromUtf8(program)).isEmpty();
}

bool run(const QString& program, const QStringList& args, QString* output, int timeoutMs)
{
    testing_support::ChildProcess process;
    if (!process.start(program, args, output != nullptr) || !process.waitForFinished(timeoutMs))
        return false;
    if (output)
        *output = process.output();
    return process.exitCode() == 0;
}

bool pactl(const QStringList& args, QString* output)
{
    return run(QStringLiteral("pactl"), args, output);
}

QString appStreamCorked(bool playback)
{
    QString listing;
    pactl({QStringLiteral("list"), playback ? QStringLiteral("sink-inputs") : QStringLiteral("source-outputs")},
          &listing);
    const QString marker =
        QStringLiteral("media.name = \"%1\"")
            .arg(playback ? QStringLiteral("Aurivander playback") : QStringLiteral("Aurivander capture"));
    for (const QString& block : listing.split(QStringLiteral("\n\n"))) {
        if (!block.contains(marker))
            continue;
        for (const QString& line : block.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("Corked:")))
                return line.trimmed().mid(7).trimmed();
    }
    return {};
}

bool onPipeWire()
{
    return qgetenv("AUR_PULSE_FLAVOUR") == "pipewire";
}

PrivateServer::PrivateServer(Kind kind) : kind_(kind)
{
    // One name per build folder (the shared server's plus "-own"): libjack keeps a machine-wide table of at
    // most eight server names, and a server that had to be killed leaves its row behind until a server of
    // the same name starts again. Tests of one build folder run one at a time (resource lock).
    jackName_ = QString::fromUtf8(qgetenv("JACK_DEFAULT_SERVER")) + QStringLiteral("-own");
    for (const char* name : kClientVariables)
        saved_ << QString::fromUtf8(qgetenv(name));
    const QString base = dir_.path();
    if (kind_ == Kind::Pulse) {
        qputenv("PULSE_SERVER", ("unix:" + base + "/pulse/native").toUtf8());
        qputenv("PULSE_RUNTIME_PATH", (base + "/pulse").toUtf8());
        qputenv("PULSE_STATE_PATH", (base + "/pulse/state").toUtf8());
        qputenv("PULSE_CLIENTCONFIG", (base + "/client.conf").toUtf8());
    } else {
        qputenv("JACK_DEFAULT_SERVER", jackName_.toUtf8());
    }
}

PrivateServer::~PrivateServer()
{
    stop();
    for (int i = 0; i < saved_.size(); ++i)
        qputenv(kClientVariables[i], saved_[i].toUtf8());
}

bool PrivateServer::start()
{
    // The script gives a server ten seconds to come up, and JACK a second try: on a loaded machine that
    // takes longer than the ten seconds a plain command gets.
    return run(QStringLiteral("bash"),
               {testing_support::audioServersScript(), QStringLiteral("start"), dir_.path(), jackName_,
                kind_ == Kind::Jack ? QStringLiteral("jack")
                : onPipeWire()      ? QStringLiteral("pipewire")
                                    : QStringLiteral("pulse")},
               nullptr, 30000);
}

bool PrivateServer::stop()
{
    return run(QStringLiteral("bash"),
               {testing_support::audioServersScript(), QStringLiteral("stop"), dir_.path()});
}

bool PrivateServer::freeze(bool frozen)
{
    QFile pidFile(dir_.path() +
                  (kind_ == Kind::Pulse ? QStringLiteral("/pulse.pid") : QStringLiteral("/jack.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    const int pid = QString::fromUtf8(pidFile.readAll()).trimmed().toInt();
    if (frozen)
        return testing_support::stopProcess(pid);
    return pid > 0 && ::kill(pid, SIGCONT) == 0;
}

} // namespace audio_test
