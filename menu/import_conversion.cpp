#include "menu/import_conversion.h"

#include "platform/audio/m4a_codec.h"
#include "platform/core/main_queue.h"

#include <cmath>

namespace OVBasePackage {

ImportConversion::ImportConversion(QObject* context, QString source, QString output,
                                   std::function<void(double)> progress,
                                   std::function<void(const Result&)> finished)
{
    worker_ =
        std::thread([this, alive = alive_, context, source = std::move(source), output = std::move(output),
                     progress = std::move(progress), finished = std::move(finished)] {
            // Only whole percents travel to the main thread.
            int lastPercent = -1;
            const auto onProgress = [&](double fraction) {
                const int percent = static_cast<int>(std::floor(fraction * 100.0));
                if (percent == lastPercent || destroying_.load())
                    return;
                lastPercent = percent;
                platform::MainQueue::post(context, [alive, progress, fraction] {
                    if (*alive && progress)
                        progress(fraction);
                });
            };
            std::string error;
            const bool ok =
                platform::audio::convertToM4a(source.toStdString(), output.toStdString(),
                                              platform::audio::M4aSettings{}, error, onProgress, &cancel_);
            if (destroying_.load())
                return;
            Result result;
            result.completed = ok;
            result.cancelled = !ok && cancel_.load();
            result.error = QString::fromStdString(error);
            result.output = output;
            platform::MainQueue::post(context, [alive, finished, result] {
                if (*alive && finished)
                    finished(result);
            });
        });
}

ImportConversion::~ImportConversion()
{
    *alive_ = false;
    destroying_.store(true);
    cancel_.store(true);
    if (worker_.joinable())
        worker_.join();
}

} // namespace OVBasePackage
