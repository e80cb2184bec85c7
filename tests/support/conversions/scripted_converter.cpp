#include "tests/support/conversions/scripted_converter.h"

#include "platform/audio/m4a_codec.h"

#include <QFile>

#include <chrono>
#include <thread>

namespace testing_support {

ScriptedConverter::ScriptedConverter(std::vector<Step> steps) : state_(std::make_shared<State>())
{
    state_->steps = std::move(steps);
}

Aurivander::OVAudioEngine::Converter ScriptedConverter::converter() const
{
    return [state = state_](const QString& input, const QString& output, QString& error,
                            const std::atomic<bool>& cancel) {
        const auto call = static_cast<std::size_t>(state->calls++);
        const Step step = call < state->steps.size() ? state->steps[call] : Step::Convert;
        if (step == Step::Fail) {
            QFile(output).open(QIODevice::WriteOnly);
            error = QStringLiteral("injected failure");
            return false;
        }
        bool paused = false;
        const auto pause = [&](double) {
            if (step != Step::HoldMidway || paused)
                return;
            paused = true;
            state->held.store(true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!state->released.load() && !cancel.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        std::string reason;
        const bool ok = platform::audio::convertToM4a(input.toStdString(), output.toStdString(),
                                                      {48000, 128000, 2}, reason, pause, &cancel);
        error = QString::fromStdString(reason);
        return ok;
    };
}

} // namespace testing_support
