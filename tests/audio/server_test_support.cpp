#include "server_test_support.h"

#include "tests/support/build_paths.h"
#include "tests/support/child_process.h"

#include <QFile>
#include <QStandardPaths>
#include <QThread>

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

namespace {

// The block pactl lists for the app's playback (sink input) or capture (source output) stream; empty when it
// lists no such stream.
QString appStreamBlock(bool playback)
{
    QString listing;
    pactl({QStringLiteral("list"), playback ? QStringLiteral("sink-inputs") : QStringLiteral("source-outputs")},
          &listing);
    const QString marker =
        QStringLiteral("media.name = \"%1\"")
            .arg(playback ? QStringLiteral("Aurivander playback") : QStringLiteral("Aurivander capture"));
    for (const QString& block : listing.split(QStringLiteral("\n\n")))
        if (block.contains(marker))
            return block;
    return {};
}

} // namespace

QString appStreamCorked(bool playback)
{
    for (const QString& line : appStreamBlock(playback).split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QStringLiteral("Corked:")))
            return line.trimmed().mid(7).trimmed();
    return {};
}

double appStreamLatency(bool playback)
{
    const QString block = appStreamBlock(playback);
    const QString deviceField = playback ? QStringLiteral("Sink Latency:") : QStringLiteral("Source Latency:");
    double buffer = -1.0;
    double device = -1.0;
    // "Buffer Latency: 7500 usec" and "Sink Latency: 2489 usec", a line each
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        const QString field = line.trimmed();
        const auto usec = [&](const QString& name) {
            return field.mid(name.size()).trimmed().section(QLatin1Char(' '), 0, 0).toDouble() * 1e-6;
        };
        if (field.startsWith(QStringLiteral("Buffer Latency:")))
            buffer = usec(QStringLiteral("Buffer Latency:"));
        else if (field.startsWith(deviceField))
            device = usec(deviceField);
    }
    return buffer >= 0.0 && device >= 0.0 ? buffer + device : -1.0;
}

QString appCaptureSource()
{
    QString listing;
    QString sources;
    if (!pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}, &listing) ||
        !pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources))
        return {};
    QString index;
    for (const QString& block : listing.split(QStringLiteral("\n\n"))) {
        if (!block.contains(QStringLiteral("media.name = \"Aurivander capture\"")))
            continue;
        for (const QString& line : block.split(QLatin1Char('\n')))
            if (line.trimmed().startsWith(QStringLiteral("Source:")))
                index = line.trimmed().mid(7).trimmed();
    }
    // "INDEX<tab>NAME<tab>..." a source a line.
    for (const QString& line : sources.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (!index.isEmpty() && fields.size() > 1 && fields[0] == index)
            return fields[1];
    }
    return {};
}

bool unloadModuleOf(const QString& deviceName)
{
    QString modules;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &modules))
        return false;
    // "INDEX<tab>NAME<tab>ARGUMENTS" a module a line; a null sink or source names what it made.
    for (const QString& line : modules.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3)
            continue;
        const QStringList arguments = fields[2].split(QLatin1Char(' '));
        if (arguments.contains(QStringLiteral("sink_name=") + deviceName) ||
            arguments.contains(QStringLiteral("source_name=") + deviceName))
            return pactl({QStringLiteral("unload-module"), fields[0]});
    }
    return false;
}

SinkHeardAsMicrophone::SinkHeardAsMicrophone(const QString& sink)
{
    const QString name = sink + QStringLiteral("_heard");
    QString index;
    if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                QStringLiteral("master=") + sink + QStringLiteral(".monitor"),
                QStringLiteral("source_name=") + name},
               &index))
        return;
    module_ = index.trimmed();
    // PipeWire makes the source a moment after the module loads.
    const auto listed = [&] {
        QString sources;
        return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")},
                     &sources) &&
               sources.contains(QLatin1Char('\t') + name + QLatin1Char('\t'));
    };
    bool there = listed();
    for (int tries = 0; tries < 100 && !there; ++tries) {
        QThread::msleep(50);
        there = listed();
    }
    ok_ = there && pactl({QStringLiteral("set-default-source"), name});
}

SinkHeardAsMicrophone::~SinkHeardAsMicrophone()
{
    pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")});
    if (!module_.isEmpty())
        pactl({QStringLiteral("unload-module"), module_});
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
