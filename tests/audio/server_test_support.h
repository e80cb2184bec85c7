#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace audio_test {

// True when the program is on PATH. Tests that need a server skip, saying which program is missing, only then.
bool installed(const char* program);
// Runs a program to its end (10 s at most); true when it exited with 0.
bool run(const QString& program, const QStringList& args, QString* output = nullptr);
// Processes Qt events until cond() holds or ms have passed; returns cond().
bool waitFor(const std::function<bool()>& cond, int ms);
// Processes Qt events for ms.
void settle(int ms);

// A PulseAudio daemon of the test's own (the shared one is left alone), started by the servers script in a
// temporary folder. While the object lives, PULSE_SERVER and friends point at it; they are restored after.
class PrivatePulse
{
public:
    PrivatePulse();
    ~PrivatePulse();
    PrivatePulse(const PrivatePulse&) = delete;
    PrivatePulse& operator=(const PrivatePulse&) = delete;

    bool start();
    bool stop();

private:
    QTemporaryDir dir_;
    QStringList saved_;
};

} // namespace audio_test
