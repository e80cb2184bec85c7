#include "menu/import_conversion.h"

#include "platform/audio/m4a_codec.h"
#include "platform/core/disk_work.h"
#include "platform/core/main_queue.h"

#include <QFile>
#include <QPointer>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

namespace OVBasePackage {

struct ImportConversion::Shared
{
    std::atomic<bool> cancel{false};
    std::atomic<bool> abandoning{false}; // the owner has gone: no more progress is sent
    std::mutex mutex;
    // guarded by mutex
    bool abandoned = false;
    bool ended = false;
    bool completed = false;
    bool outputIsUsers = false;
};

ImportConversion::ImportConversion(QObject* context, QString source, QString output, Prepare prepare,
                                   std::function<void(double)> progress,
                                   std::function<void(const Result&)> finished)
    : shared_(std::make_shared<Shared>()), output_(output)
{
    // The worker may outlive the owner and its context: it posts through a guard made here, on the main
    // thread, never to the raw pointer.
    std::thread([shared = shared_, alive = alive_, delivered = delivered_,
                 context = QPointer<QObject>(context), source = std::move(source), output = std::move(output),
                 prepare = std::move(prepare), progress = std::move(progress),
                 finished = std::move(finished)] {
        const Prepared prepared = prepare ? prepare() : Prepared{};
        {
            const std::lock_guard lock(shared->mutex);
            shared->outputIsUsers = prepared.outputIsUsers;
        }
        // Only whole percents travel to the main thread.
        int lastPercent = -1;
        const auto onProgress = [&](double fraction) {
            const int percent = static_cast<int>(std::floor(fraction * 100.0));
            if (percent == lastPercent || shared->abandoning.load())
                return;
            lastPercent = percent;
            platform::MainQueue::post(context, [alive, progress, fraction] {
                if (*alive && progress)
                    progress(fraction);
            });
        };
        Result result;
        result.output = output;
        if (!prepared.failure.isEmpty()) {
            result.error = prepared.failure;
        } else {
            std::string error;
            result.completed = platform::audio::convertToM4a(source.toStdString(), output.toStdString(),
                                                             platform::audio::M4aSettings{}, error,
                                                             onProgress, &shared->cancel);
            result.cancelled = !result.completed && shared->cancel.load();
            result.error = QString::fromStdString(error);
        }
        bool abandoned = false;
        {
            const std::lock_guard lock(shared->mutex);
            shared->ended = true;
            shared->completed = result.completed;
            abandoned = shared->abandoned;
        }
        if (abandoned) {
            // Cancelled too late to stop it: what it wrote goes, unless it is the user's own file.
            if (result.completed && !prepared.outputIsUsers)
                QFile::remove(output);
            return;
        }
        platform::MainQueue::post(context, [alive, delivered, finished, result] {
            if (!*alive)
                return;
            *delivered = true; // the output is the owner's now
            if (finished)
                finished(result);
        });
    }).detach();
}

ImportConversion::~ImportConversion()
{
    *alive_ = false;
    shared_->abandoning.store(true);
    shared_->cancel.store(true);
    bool takeBack = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
        // The worker has ended and its answer was not delivered (it will not be now): a completed output goes
        // on the disk's time.
        takeBack = shared_->ended && shared_->completed && !shared_->outputIsUsers && !*delivered_;
    }
    if (takeBack)
        platform::DiskWork::post([output = output_] { QFile::remove(output); });
}

void ImportConversion::cancel()
{
    shared_->cancel.store(true);
}

} // namespace OVBasePackage
