#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace audio_test {

// True when the program is on PATH. Tests that need a server skip, saying which program is missing, only
// then.
bool installed(const char* program);
// Runs a program to its end (timeoutMs at most: then it is killed); true when it exited with 0.
bool run(const QString& program, const QStringList& args, QString* output = nullptr, int timeoutMs = 10000);
// run() of pactl, the PulseAudio command line, on the server the environment names.
bool pactl(const QStringList& args, QString* output = nullptr);
// "yes" or "no" as the server lists the app's playback (sink input) or capture (source output) stream on its
// Corked line; empty when it lists no such stream.
QString appStreamCorked(bool playback);
// What the server lists for the app's playback (sink input) or capture (source output) stream as its latency:
// its Buffer Latency and its sink's or source's latency, in seconds; -1 when it lists no such stream.
double appStreamLatency(bool playback);
// The name of the source the app's capture stream records from; empty when the server lists no such stream.
QString appCaptureSource();
// Unloads the server's module that made the sink or source of this name; true when one was unloaded.
bool unloadModuleOf(const QString& deviceName);
// True when the run's pulse server is PipeWire's (AUR_PULSE_FLAVOUR=pipewire), false for the daemon. The
// few expectations that differ between the two say so with it.
bool onPipeWire();

// While it lives, what a sink plays is the server's default source: one that records the sink's monitor
// (named SINK_heard). The app never picks it by itself (it carries what the server plays), so tests that feed
// its input through a sink name it (testing_support::NamedInputDevice). The default source goes back to
// "microphone" after.
class SinkHeardAsMicrophone
{
public:
    explicit SinkHeardAsMicrophone(const QString& sink);
    ~SinkHeardAsMicrophone();
    SinkHeardAsMicrophone(const SinkHeardAsMicrophone&) = delete;
    SinkHeardAsMicrophone& operator=(const SinkHeardAsMicrophone&) = delete;
    // True once the source is there and is the default.
    bool ok() const { return ok_; }

private:
    QString module_;
    bool ok_ = false;
};

// A PulseAudio server (the daemon, or PipeWire's on a PipeWire run) or JACK server of the test's own (the
// shared ones are left alone), started by the servers script in a temporary folder. While the object lives,
// the client variables (PULSE_SERVER and friends, JACK_DEFAULT_SERVER) point at it; they are restored after.
class PrivateServer
{
public:
    enum class Kind { Pulse, Jack };

    explicit PrivateServer(Kind kind);
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    bool start();
    bool stop();
    // Stops the server's process where it is (SIGSTOP; returns once every thread of it has stopped), or
    // lets it go on: a server that takes connections and never answers them.
    bool freeze(bool frozen);

private:
    Kind kind_;
    QTemporaryDir dir_;
    QString jackName_;
    QStringList saved_;
};

} // namespace audio_test
