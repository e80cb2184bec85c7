/*
 * Builds an engine converter from a script: each call takes its step from a shared call count,
 * then runs the real M4A conversion with a callback that can hold it. The state lives in a
 * shared_ptr captured by the lambda, so release() and held() see the same flags as running
 * conversions.
 */
#include "tests/support/conversions/scripted_converter.h"

#include "platform/audio/m4a_codec.h"
#include "tests/support/event_wait/condition_wait.h"

#include <QFile>

namespace testing_support {

ScriptedConverter::ScriptedConverter(std::vector<Step> steps) : state_(std::make_shared<State>())
{
    state_->steps = std::move(steps);
}

Aurivander::OVAudioEngine::Converter ScriptedConverter::converter() const
{
    return [state = state_](const QString& input, const QString& output, QString& error,
                            const std::atomic<bool>& cancel) {
        // calls++ is atomic, so conversions on different threads each take a different step; calls
        // past the end of the script convert.
        const auto call = static_cast<std::size_t>(state->calls++);
        const Step step = call < state->steps.size() ? state->steps[call] : Step::Convert;
        if (step == Step::Fail) {
            // The output file is created empty, so a failed conversion leaves a file behind.
            QFile(output).open(QIODevice::WriteOnly);
            error = QStringLiteral("injected failure");
            return false;
        }
        bool paused = false;
        // A holding step holds only on its first callback. It sets held, which the test can read,
        // then waits until released or cancelled, at most 60000 ms.
        const auto pause = [&](double) {
            if ((step != Step::HoldMidway && step != Step::HoldThenFail) || paused)
                return;
            paused = true;
            state->held.store(true);
            testing_support::waitWithoutEvents([&] { return state->released.load() || cancel.load(); },
                                               60000);
        };
        std::string reason;
        const bool ok = platform::audio::convertToM4a(input.toStdString(), output.toStdString(),
                                                      {48000, 128000, 2}, reason, pause, &cancel);
        error = QString::fromStdString(reason);
        // HoldThenFail converts fully, then reports a failure anyway.
        if (ok && step == Step::HoldThenFail) {
            error = QStringLiteral("injected failure");
            return false;
        }
        return ok;
    };
}

} // namespace testing_support
